// The ad manager over the local networks, end to end: requests answered on the worker thread,
// ads on the overlay, and the manager's lines in the log.
#include <gtest/gtest.h>

#include <cmath>

#include "ads/AdvixManager.h"
#include "ads/RewardScripts.h"
#include "engine/adsdk/ad_services.h"

using namespace engine::adsdk;

namespace {

AdSettings deployment() {
  AdSettings s;
  s.gameId = "game-7";
  s.bannerUnit = "unit-banner";
  s.rectangleUnit = "unit-rect";
  s.interstitialUnit = "unit-inter";
  s.rewardedUnit = "unit-rew";
  s.fillRate = 1.0f;
  s.latency = 0.2f;
  s.interstitialSeconds = 2.0f;
  s.rewardedSeconds = 3.0f;
  return s;
}

struct World {
  explicit World(AdSettings s) : ads(install(e, std::move(s))) {
    AdvixManager::isCash = AdvixManager::isDiamond = AdvixManager::isEnergy =
        AdvixManager::isNextLevel = false;
  }
  void run(float seconds) {
    for (long n = std::lround(seconds / 0.1f); n > 0; --n) e.frame(0.1f);
  }
  engine::Engine e;
  AdServices& ads;
  engine::LogCapture log;
};

}  // namespace

TEST(AdsOverLocalNetworks, AFinishedFallbackInterstitialReachesRewardGiven) {
  AdSettings s = deployment();
  s.interstitialUnit = "";  // the primary network never fills it
  World w(s);
  AdvixManager* m = AdvixManager::Instance();
  w.run(4.0f);  // the second network started at 3.1 s and filled 0.2 s later
  EXPECT_EQ(m->interstitial->isLoaded(), false);
  AdvixManager::isCash = AdvixManager::isEnergy = true;
  m->ShowInterstitial();
  w.run(0.2f);
  ASSERT_NE(w.ads.overlay().topFullScreen(), nullptr);
  EXPECT_EQ(w.ads.overlay().topFullScreen()->describe(), "video \"video\"");
  EXPECT_TRUE(AdvixManager::isCash);
  w.run(2.1f);
  EXPECT_EQ(w.ads.overlay().topFullScreen(), nullptr);
  EXPECT_TRUE(w.log.contains("Ad closed: video \"video\" after 2.0 s"));
  EXPECT_TRUE(w.log.contains("Nexa Rewarded Ad Finished."));
  EXPECT_FALSE(AdvixManager::isCash);
  EXPECT_FALSE(AdvixManager::isEnergy);
}

TEST(AdsOverLocalNetworks, AnInterstitialPlaysItsCountdownAndTheNextIsFetchedMeanwhile) {
  World w(deployment());
  AdvixManager* m = AdvixManager::Instance();
  w.run(2.5f);  // requested at 2.1 s, answered at 2.3 s
  ASSERT_TRUE(m->interstitial->isLoaded());
  m->ShowAdvixBanner();
  m->ShowInterstitial();
  w.run(0.2f);
  EXPECT_TRUE(w.log.contains("HandleAdOpened event received"));
  EXPECT_EQ(w.ads.overlay().describe(), "banner top-left; interstitial 1.8 s left");
  // Under the full-screen ad the game holds still (as a phone's does): game time stands while
  // the ad's real-time countdown runs.
  const double shownAt = w.e.time().time;
  w.run(1.0f);
  EXPECT_TRUE(w.e.app().interrupted);
  EXPECT_DOUBLE_EQ(w.e.time().time, shownAt);
  w.run(1.0f);
  EXPECT_TRUE(w.log.contains("Ad closed: interstitial after 2.0 s"));
  EXPECT_TRUE(w.log.contains("HandleAdClosed event received"));
  EXPECT_FALSE(w.e.app().interrupted);
  EXPECT_GT(w.e.time().time, shownAt);
  // 3 s of game time after the show the next one is requested, and loaded 0.2 s later.
  w.run(3.3f);
  EXPECT_TRUE(m->interstitial->isLoaded());
}

TEST(AdsOverLocalNetworks, APrimaryRewardedAdPaysWhenTheSecondNetworkHasNone) {
  AdSettings s = deployment();
  s.gameId = "";  // the second network does not start
  World w(s);
  AdvixManager* m = AdvixManager::Instance();
  w.run(3.5f);
  EXPECT_TRUE(w.log.contains("HandleRewardedAdLoaded event received"));
  AdvixManager::isDiamond = true;
  m->ShowRewardedVideo();
  w.run(3.3f);
  EXPECT_TRUE(w.log.contains("HandleRewardedAdOpening event received"));
  EXPECT_TRUE(w.log.contains("HandleRewardedAdRewarded event received for 10 coins"));
  EXPECT_TRUE(w.log.contains("HandleRewardedAdClosed event received"));
  EXPECT_FALSE(AdvixManager::isDiamond);
  m->ShowRewardedVideo();  // none loaded: one is requested, nothing shown
  w.run(0.1f);
  EXPECT_EQ(w.ads.overlay().topFullScreen(), nullptr);
  w.run(0.3f);
  EXPECT_TRUE(m->rewardedAd->isLoaded());
}

TEST(AdsOverLocalNetworks, TestModeFillsEveryRequestWithTestAds) {
  AdSettings s = deployment();
  s.fillRate = 0.0f;  // only test ads fill
  s.testMode = true;
  s.gameId = "";
  World w(s);
  AdvixManager* m = AdvixManager::Instance();
  w.run(3.6f);
  m->ShowAdvixBanner();
  m->ShowAdvixRectangle();
  m->ShowInterstitial();
  w.run(0.1f);
  ASSERT_EQ(w.ads.overlay().views().size(), 3u);
  for (const AdView& v : w.ads.overlay().views()) EXPECT_TRUE(v.test) << v.describe();
  EXPECT_EQ(w.ads.overlay().views()[0].unit, LocalPrimaryNetwork::kTestUnits().banner);
  EXPECT_EQ(w.ads.overlay().views()[1].unit, LocalPrimaryNetwork::kTestUnits().banner);
  EXPECT_TRUE(static_cast<LocalSecondNetwork&>(w.ads.second()).testMode());
  EXPECT_TRUE(w.ads.second().isReady());
}

TEST(AdsOverLocalNetworks, WithTheNetworksOffNothingIsShown) {
  AdSettings s = deployment();
  s.mode = AdMode::Off;
  World w(s);
  AdvixManager* m = AdvixManager::Instance();
  w.run(4.0f);
  m->ShowAdvixBanner();
  m->ShowInterstitial();
  m->ShowRewardedVideo();
  w.run(6.0f);
  EXPECT_TRUE(w.ads.overlay().views().empty());
  EXPECT_EQ(w.log.count("HandleRewardedAdFailedToLoad event received with message: No fill"), 2);
  EXPECT_FALSE(w.log.contains("Ad shown"));
}

TEST(AdsOverLocalNetworks, FreeCoinsCreateTheManagerAndChangeNoStoredValue) {
  AdSettings s = deployment();
  s.testMode = true;
  World w(s);
  auto& store = static_cast<engine::MemoryStore&>(w.e.store());
  store.setInt("TotalCoins", 120);
  store.setInt("Total_Cash", 40);
  store.setInt("gun1", 1);
  const auto before = store.values();
  EXPECT_EQ(AdvixManager::Existing(), nullptr);
  FreeCash();
  AdvixManager* m = AdvixManager::Existing();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->name(), "AdvixManager");
  FreeCash();
  EXPECT_EQ(engine::findAllOfType<AdvixManager>().size(), 1u);
  w.run(4.0f);
  AdvixManager::isCash = true;
  m->ShowRewardedVideo();  // the second network's rewarded video, played to the end
  w.run(3.2f);
  EXPECT_TRUE(w.log.contains("Nexa Rewarded Ad Finished."));
  EXPECT_FALSE(AdvixManager::isCash);
  EXPECT_EQ(store.values(), before);
}

TEST(RewardScripts, TheCrossPromotionButtonLogsTheAddressBeforeOpeningIt) {
  engine::Engine e;
  install(e, deployment());
  engine::LogCapture log;
  std::vector<bool> loggedFirst;
  e.app().urlOpener = [&](const std::string&) {
    loggedFirst.push_back(log.contains("Event: OtherGameADClick: https://example.com/dino2"));
  };
  auto* button = engine::createObject("MoreGames")->addComponent<OtherGameAdScript>();
  std::string error;
  ASSERT_TRUE(
      button->call("OtherGameAd", engine::Value(std::string("https://example.com/dino2")), error))
      << error;
  EXPECT_EQ(loggedFirst, std::vector<bool>{true});
  // An address the link opener refuses is still reported, and nothing is opened.
  button->OtherGameAd("file:///etc/passwd");
  EXPECT_TRUE(log.contains("Event: OtherGameADClick: file:///etc/passwd"));
  EXPECT_EQ(loggedFirst.size(), 1u);
  EXPECT_EQ(e.app().openedUrls, std::vector<std::string>{"https://example.com/dino2"});
}

TEST(RewardScripts, CancelHidesTheNoVideoPanel) {
  engine::Engine e;
  auto* panel = engine::createObject("NoVideoPanel");
  auto* script = engine::createObject("NoVideo")->addComponent<No_Video_Available>();
  script->cancel();  // no panel set: nothing happens
  script->no_Video_Panel = panel;
  script->cancel();
  EXPECT_FALSE(panel->activeSelf());
}
