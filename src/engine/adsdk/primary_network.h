// The primary ad network: banners, medium rectangles, interstitials and rewarded ads, each bound
// to an ad-unit identifier.
//
// Threads: every call is made on the main thread. Events are raised on the network's own thread
// (as a real network's are); a handler must hand its work to the main thread before touching
// game state (MainThreadQueue). Set handlers before the first load.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/adsdk/ad_types.h"

namespace engine::adsdk {

// A banner of a given size at a screen position. Shown only once it has loaded; a show request
// made before that takes effect when the load completes.
class BannerView {
 public:
  virtual ~BannerView() = default;
  virtual void loadAd(const AdRequest& request) = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  // Removes it for good; later calls do nothing.
  virtual void destroy() = 0;
};

class InterstitialAd {
 public:
  virtual ~InterstitialAd() = default;
  virtual bool isLoaded() const = 0;
  // Ignored while a load is in flight or an ad is loaded.
  virtual void loadAd(const AdRequest& request) = 0;
  // Shows the loaded ad (it is then no longer loaded); does nothing when none is loaded.
  virtual void show() = 0;

  std::function<void(const std::string& message)> onAdFailedToLoad;
  std::function<void()> onAdOpening;
  std::function<void()> onAdClosed;
};

class RewardedAd {
 public:
  virtual ~RewardedAd() = default;
  virtual bool isLoaded() const = 0;
  virtual void loadAd(const AdRequest& request) = 0;
  // Shows the loaded ad; raises failed-to-show when none is loaded.
  virtual void show() = 0;

  std::function<void()> onAdLoaded;
  std::function<void(const std::string& message)> onAdFailedToLoad;
  std::function<void()> onAdOpening;
  std::function<void(const std::string& message)> onAdFailedToShow;
  std::function<void(const Reward& reward)> onUserEarnedReward;
  std::function<void()> onAdClosed;
};

// The network's published test units: one banner unit serves both banner sizes.
struct TestUnits {
  std::string banner;
  std::string interstitial;
  std::string rewarded;
};

class PrimaryAdNetwork {
 public:
  virtual ~PrimaryAdNetwork() = default;
  virtual std::unique_ptr<BannerView> createBanner(const std::string& adUnit, AdSize size,
                                                   AdPosition position) = 0;
  virtual std::unique_ptr<InterstitialAd> createInterstitial(const std::string& adUnit) = 0;
  virtual std::unique_ptr<RewardedAd> createRewarded(const std::string& adUnit) = 0;
  virtual TestUnits testUnits() const = 0;
};

}  // namespace engine::adsdk
