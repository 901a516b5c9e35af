// The local ad networks: stand-ins for the two networks' SDKs that behave like real ones. A
// request is answered after the settings' latency, fills or fails by the fill rate (decided by a
// seeded source, in request order), and every event is raised on the worker thread. A shown ad
// goes on the overlay: banners at their position, full-screen ads with a countdown and a close
// control; a full-screen ad closed before its countdown ends is reported as closed early (a
// second-network video as "skipped", a rewarded ad without its reward).
//
// Test units and test mode always fill (except with the networks off).
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "engine/adsdk/overlay.h"
#include "engine/adsdk/primary_network.h"
#include "engine/adsdk/second_network.h"
#include "engine/adsdk/settings.h"
#include "engine/adsdk/threads.h"
#include "engine/core/random.h"

namespace engine::adsdk {

// What both local networks share. Built by the ad services.
struct LocalContext {
  LocalContext(AdSettings s, std::shared_ptr<AdWorker> w, std::shared_ptr<MainThreadQueue> q,
               std::shared_ptr<AdOverlay> o);

  // Decides one request (worker thread): true when it fills, else false with the message.
  bool decide(const std::string& unit, bool test, std::string& message);

  const AdSettings settings;
  const std::shared_ptr<AdWorker> worker;
  const std::shared_ptr<MainThreadQueue> mainThread;
  const std::shared_ptr<AdOverlay> overlay;  // main thread only

 private:
  std::mutex rngMutex_;
  Random rng_;
};

class LocalPrimaryNetwork : public PrimaryAdNetwork {
 public:
  explicit LocalPrimaryNetwork(std::shared_ptr<LocalContext> context);
  std::unique_ptr<BannerView> createBanner(const std::string& adUnit, AdSize size,
                                           AdPosition position) override;
  std::unique_ptr<InterstitialAd> createInterstitial(const std::string& adUnit) override;
  std::unique_ptr<RewardedAd> createRewarded(const std::string& adUnit) override;
  TestUnits testUnits() const override { return kTestUnits(); }
  static TestUnits kTestUnits() {
    return {"local-test-banner", "local-test-interstitial", "local-test-rewarded"};
  }

 private:
  std::shared_ptr<LocalContext> context_;
};

class LocalSecondNetwork : public SecondAdNetwork {
 public:
  explicit LocalSecondNetwork(std::shared_ptr<LocalContext> context);
  ~LocalSecondNetwork() override;
  void addListener(std::shared_ptr<SecondNetworkListener> listener) override;
  void initialize(const std::string& gameId, bool testMode) override;
  bool isReady() const override;
  void show(const std::string& placementId) override;

  bool initialized() const;
  bool testMode() const;
  const std::string& gameId() const { return gameId_; }
  static constexpr const char* kTestGameId = "local-test-game";

  struct State;

 private:
  std::shared_ptr<LocalContext> context_;
  std::shared_ptr<State> state_;
  std::string gameId_;
};

}  // namespace engine::adsdk
