// The ad manager: the one advertising service every screen and the mission reach through
// AdvixManager::Instance(). No operation returns a result; any may be called at any moment,
// also before set-up (banner requests then do nothing; the two show operations log the failure).
//
// It drives the primary ad network (banners, interstitials, rewarded ads) and the second network
// (videos by placement: the interstitial fallback and the first choice for rewarded videos).
// Network events arrive on the networks' thread and are handed to the main thread before any
// handler below runs; the handlers schedule delayed calls, which count game time.
//
// Sections: editor values; operations for the screens; rewards; network event handlers;
// set-up and requests.
#pragma once

#include <memory>
#include <string>

#include "ads/Singleton.h"
#include "engine/adsdk/primary_network.h"
#include "engine/adsdk/second_network.h"

class AdvixManager : public Singleton<AdvixManager> {
 public:
  static constexpr const char* kObjectName = "AdvixManager";

  // Editor values; the identifiers default to the ad settings (engine/adsdk/settings.h).
  AdvixManager();
  ~AdvixManager() override;

  std::string GameID;                                    // second network's game identifier
  std::string videoPlacement = "video";                  // second network: interstitial fallback
  std::string rewardedVideoPlacement = "rewardedVideo";  // second network: rewarded videos
  bool testAds = false;                                  // the networks' test ads
  std::string bannerAdId1;                               // ad unit of the top banner
  std::string bannerRectangle;                           // ad unit of the medium rectangle
  std::string interstitialAdId;                          // ad unit of interstitials
  std::string rewardVideoAdId;                           // ad unit of rewarded ads

  std::unique_ptr<engine::adsdk::BannerView> bannerView1;       // top-left standard banner
  std::unique_ptr<engine::adsdk::BannerView> bannerView2;       // bottom-left medium rectangle
  std::unique_ptr<engine::adsdk::InterstitialAd> interstitial;  // reused for every load
  std::unique_ptr<engine::adsdk::RewardedAd> rewardedAd;        // reused for every load

  // Pending reward kinds, for the whole run; nothing in the game sets them.
  static inline bool isCash = false;
  static inline bool isDiamond = false;
  static inline bool isEnergy = false;
  static inline bool isNextLevel = false;
  int cashReward = 0;
  int diamondReward = 0;
  int energyReward = 0;

  // --- operations for the screens ---
  // Request that the top banner be shown.
  void ShowAdvixBanner();
  // Request that the medium-rectangle banner be shown.
  void ShowAdvixRectangle();
  // Hide both banners.
  void HideAdvixBanner();
  // Show a full-screen ad if one is ready, else fetch one.
  void ShowInterstitial();
  // Show a rewarded video if one is ready, else fetch one.
  void ShowRewardedVideo();
  // Whether a rewarded video is ready to be shown now (on either network).
  bool RewardedVideoReady() const;
  // Destroy both banners.
  void DestroyAdvixBanner();
  // Replace the top banner by a medium rectangle at a screen position
  // (0 top, 1 bottom, 2 top-left, 3 top-right, 4 bottom-left, 5 bottom-right, 6 centre).
  void LoadAdvixBannerAtPosition(int adPosition);
  // Report a user action. No analytics service is attached: the event only goes to the engine
  // log, and nothing else changes.
  void LogEvent(const std::string& Message);

  // --- rewards ---
  // Stores `val` as the amount of each pending kind.
  void RewardAmount(int val);
  // Closes the pending reward: clears the four kinds. Credits nothing.
  void RewardGiven();

  // --- network event handlers (main thread) ---
  void HandleOnAdFailedToLoad(const std::string& message);
  void HandleOnAdOpened();
  void HandleOnAdClosed();
  void HandleRewardedAdLoaded();
  void HandleRewardedAdFailedToLoad(const std::string& message);
  void HandleRewardedAdOpening();
  void HandleRewardedAdFailedToShow(const std::string& message);
  void HandleUserEarnedReward(const engine::adsdk::Reward& reward);
  void HandleRewardedAdClosed();
  void OnNexaAdsReady(const std::string& placementId);
  void OnNexaAdsDidError(const std::string& message);
  void OnNexaAdsDidStart(const std::string& placementId);
  void OnNexaAdsDidFinish(const std::string& placementId, engine::adsdk::ShowResult result);

  // --- set-up and requests ---
  void LoadAdvixBanner();
  void LoadAdvixRectangle();
  void RequestInterstitial();
  void RequestRewardBasedVideo();
  // After `time` seconds of game time: listen to the second network and start it.
  engine::Routine InitNexaAd(float time);
  // Whether set-up has run.
  bool isSetUp() const { return setUp_; }

  void onStart() override;
  std::string summary() const override;
  const engine::OperationTable* operations() const override;

 private:
  class NexaListener;
  engine::adsdk::PrimaryAdNetwork& primaryNetwork() const;
  engine::adsdk::SecondAdNetwork& secondNetwork() const;

  std::shared_ptr<NexaListener> nexaListener_;
  bool setUp_ = false;
};
