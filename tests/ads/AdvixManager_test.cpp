// The ad manager over scripted networks: set-up order, banners, interstitial retries, the two
// show operations' fallbacks, the event handlers' log lines, rewards, and the hand-off of
// events raised on other threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>

#include "ads/AdvixManager.h"
#include "engine/adsdk/ad_services.h"
#include "fakes.h"

using engine::adsdk::Reward;
using engine::adsdk::ShowResult;
using Calls = std::vector<std::string>;

namespace {

// Every log line with the thread it was written on.
class ThreadLog {
 public:
  // The sink captures this, so the object must stay where it is until the destructor removes the
  // sink.
  ThreadLog() {
    id_ = engine::log::addSink([this](engine::LogLevel level, std::string_view text) {
      lines_.push_back({level, std::string(text), std::this_thread::get_id()});
    });
  }
  ~ThreadLog() { engine::log::removeSink(id_); }
  struct Line {
    engine::LogLevel level;
    std::string text;
    std::thread::id thread;
  };
  std::vector<Line> lines() const { return lines_; }  // sinks run under the log's lock
  int count(const std::string& text) const {
    return int(
        std::count_if(lines_.begin(), lines_.end(), [&](const Line& l) { return l.text == text; }));
  }

 private:
  int id_;
  std::vector<Line> lines_;
};

// Runs `fn` on a thread of its own, as a network raises its events.
void onOtherThread(const std::function<void()>& fn) {
  // Joining before returning means the event has been fully raised when the caller goes on, so a
  // check made before the next frame sees whatever a handler did on the wrong thread.
  std::thread(fn).join();
}

// Drives the manager frame by frame against fake networks that write the calls they get into
// calls. A test raises events through primary and second, advances game time with step() or run(),
// and compares what taken() returns.
class AdvixManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh(); }
  // A new engine with scripted networks (for tables whose rows each need their own).
  void fresh() {
    ads = nullptr;
    // The old engine is destroyed before the list is cleared and the new engine is built, so calls
    // recorded during teardown do not reach the next row.
    engine_.reset();
    calls.list.clear();
    engine_ = std::make_unique<engine::Engine>();
    engine::adsdk::AdSettings s;
    s.gameId = "game-7";
    s.bannerUnit = "unit-banner";
    s.rectangleUnit = "unit-rect";
    s.interstitialUnit = "unit-inter";
    s.rewardedUnit = "unit-rew";
    ads = &engine::adsdk::install(*engine_, s);
    auto p = std::make_unique<fakes::Primary>(calls);
    auto q = std::make_unique<fakes::Second>(calls);
    // ads takes ownership of both networks below; these raw pointers are good only until the next
    // fresh().
    primary = p.get();
    second = q.get();
    ads->setNetworks(std::move(p), std::move(q));
    // The pending kinds are static and outlive the engine, so a value left by an earlier test has
    // to be cleared here.
    AdvixManager::isCash = AdvixManager::isDiamond = AdvixManager::isEnergy =
        AdvixManager::isNextLevel = false;
  }
  void step(float dt = 0.1f) { engine_->frame(dt); }
  void run(float seconds) {
    // Rounding to whole frames keeps float error from dropping one: 2.2 s is 22 frames of 0.1 s.
    for (long n = std::lround(seconds / 0.1f); n > 0; --n) step();
  }
  // The manager, set up (its start ran in the first frame, at 0.1 s).
  AdvixManager* setUpManager() {
    AdvixManager* m = AdvixManager::Instance();
    step();
    return m;
  }
  // Hands over the recorded calls and empties the list, so a later calls.count() covers only what
  // came after.
  Calls taken() { return std::exchange(calls.list, {}); }

  std::unique_ptr<engine::Engine> engine_;
  engine::adsdk::AdServices* ads = nullptr;
  fakes::Calls calls;
  fakes::Primary* primary = nullptr;
  fakes::Second* second = nullptr;
};

}  // namespace

// Start runs in the first frame at 0.1 s, so the ad requests fall due at 2.1 s and the second
// network at 3.1 s. The checks at 2.0, 2.2, 3.0 and 3.2 s sit on either side of each, one frame
// away.
TEST_F(AdvixManagerTest,
       SetUpCreatesTheAdsThenRequestsAfterTwoSecondsAndStartsTheSecondAfterThree) {
  AdvixManager* m = AdvixManager::Instance();
  EXPECT_EQ(m->name(), "AdvixManager");
  EXPECT_TRUE(taken().empty());  // set-up waits for its start
  step();
  EXPECT_TRUE(m->isSetUp());
  // Both banner views are loaded and hidden at once, so nothing appears until a show call; the
  // interstitial and rewarded ads are only created here.
  EXPECT_EQ(taken(),
            (Calls{"create interstitial for unit-inter", "create rewarded for unit-rew",
                   "create banner top-left for unit-banner", "banner top-left load",
                   "banner top-left hide", "create medium rectangle bottom-left for unit-rect",
                   "medium rectangle bottom-left load", "medium rectangle bottom-left hide"}));
  run(1.9f);  // 2.0 s
  EXPECT_TRUE(taken().empty());
  run(0.2f);  // 2.2 s
  EXPECT_EQ(taken(), (Calls{"interstitial load", "rewarded load"}));
  run(0.8f);  // 3.0 s
  EXPECT_TRUE(taken().empty());
  run(0.2f);
  EXPECT_EQ(taken(), (Calls{"second listen", "second start game-7 live"}));
  run(10.0f);  // the rewarded ad is not fetched again by itself
  EXPECT_TRUE(taken().empty());
}

TEST_F(AdvixManagerTest, TestModeUsesTheNetworksTestUnitsAndStartsTheSecondInTestMode) {
  AdvixManager* m = AdvixManager::Instance();
  m->testAds = true;  // the editor value, set before its start
  step();
  // The calls follow the set-up order: index 3 and 4 are the banner's load and hide, so the
  // rectangle's creation is at 5. It uses the banner test unit as well.
  Calls c = taken();
  EXPECT_EQ(c[0], "create interstitial for test-interstitial");
  EXPECT_EQ(c[1], "create rewarded for test-rewarded");
  EXPECT_EQ(c[2], "create banner top-left for test-banner");
  EXPECT_EQ(c[5], "create medium rectangle bottom-left for test-banner");
  EXPECT_EQ(m->bannerRectangle, "test-banner");
  run(3.2f);
  EXPECT_EQ(calls.count("second start game-7 test"), 1);
}

TEST_F(AdvixManagerTest, AFailedInterstitialLoadIsRetriedEveryTwoSecondsOfGameTime) {
  setUpManager();
  // At 2.3 s the set-up's own request, due at 2.1 s, has been made; from here each further load is
  // a retry.
  run(2.2f);
  ASSERT_EQ(calls.count("interstitial load"), 1);
  // Two failures arrive in one frame: one retry is pending, not two.
  onOtherThread([&] { primary->interstitial->onAdFailedToLoad("No fill"); });
  onOtherThread([&] { primary->interstitial->onAdFailedToLoad("No fill"); });
  step();
  // The mission pauses: game time stands still and so does the retry.
  engine_->time().setTimeScale(0);
  run(10.0f);
  EXPECT_EQ(calls.count("interstitial load"), 1);
  engine_->time().setTimeScale(1);
  // After 1.8 s of the wait nothing is loaded; 0.4 s more passes the 2 s mark. The 5 s that follow
  // would bring out a second retry if both failures had queued one.
  run(1.8f);
  EXPECT_EQ(calls.count("interstitial load"), 1);
  run(0.4f);
  EXPECT_EQ(calls.count("interstitial load"), 2);
  run(5.0f);
  EXPECT_EQ(calls.count("interstitial load"), 2);
  // Without limit: the next failure retries again.
  onOtherThread([&] { primary->interstitial->onAdFailedToLoad("No fill"); });
  run(2.2f);
  EXPECT_EQ(calls.count("interstitial load"), 3);
}

TEST_F(AdvixManagerTest, ShowInterstitialPrefersThePrimaryAdThenTheSecondNetworkThenALoad) {
  struct Case {
    const char* name;
    bool loaded, secondReady;
    Calls now;       // right after the call (at 0.2 s)
    int loadsBy2_5;  // interstitial loads after the call, by 2.5 s (the set-up's request is due
    int loadsBy3_5;  // at 2.1 s) and by 3.5 s
  } cases[] = {
      {"primary loaded", true, true, {"interstitial show"}, 0, 1},  // next fetch 3 s after the show
      {"second ready", false, true, {"second show video"}, 1, 1},
      {"nothing ready", false, false, {"interstitial load"}, 0, 0},  // now, replacing the pending
                                                                     // one
  };
  // The counts are taken 2.3 s and 3.3 s after the call. With the primary ad shown, the next fetch
  // comes at 3 s, between the two. With the second network ready, the set-up's request is left in
  // place and gives the single load before the first count. With nothing ready, the load happens
  // at once and taken() has removed it, so both counts stay 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    AdvixManager* m = setUpManager();
    taken();
    primary->interstitial->loaded = c.loaded;
    second->ready = c.secondReady;
    m->ShowInterstitial();
    EXPECT_EQ(taken(), c.now);
    run(2.3f);
    EXPECT_EQ(calls.count("interstitial load"), c.loadsBy2_5);
    run(1.0f);
    EXPECT_EQ(calls.count("interstitial load"), c.loadsBy3_5);
  }
}

TEST_F(AdvixManagerTest, TwoShowsInARowFallBackOnTheSecond) {
  for (bool secondReady : {true, false}) {
    SCOPED_TRACE(secondReady ? "second ready" : "nothing else ready");
    fresh();
    AdvixManager* m = setUpManager();
    taken();
    primary->interstitial->loaded = true;
    second->ready = secondReady;
    // No frame passes between the two calls. The one loaded ad serves the first, and the second
    // has to take the next choice in the order.
    m->ShowInterstitial();
    m->ShowInterstitial();
    EXPECT_EQ(taken(), (Calls{"interstitial show",
                              secondReady ? "second show video" : "interstitial load"}));
  }
}

TEST_F(AdvixManagerTest, ShowRewardedVideoPrefersTheSecondNetwork) {
  struct Case {
    bool secondReady, loaded;
    Calls expected;
    int laterLoads;  // by 2.5 s: the set-up's request (due at 2.1 s) loads only an empty ad
  } cases[] = {
      {true, true, {"second show rewardedVideo"}, 0},  // even with a primary ad loaded
      {true, false, {"second show rewardedVideo"}, 1},
      {false, true, {"rewarded show"}, 1},
      {false, false, {"rewarded load"}, 0},  // now, replacing the pending one
  };
  // In the first row the primary ad stays loaded, so the set-up's request skips it. In the third,
  // showing it uses it up and the same request loads a new one. In the last, the immediate load
  // replaces that request, so no second one follows.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "second ready " << c.secondReady << ", loaded " << c.loaded);
    fresh();
    AdvixManager* m = setUpManager();
    taken();
    second->ready = c.secondReady;
    primary->rewarded->loaded = c.loaded;
    m->ShowRewardedVideo();
    EXPECT_EQ(taken(), c.expected);
    run(2.3f);
    EXPECT_EQ(calls.count("rewarded load"), c.laterLoads);
  }
}

TEST_F(AdvixManagerTest, CallsBeforeSetUpShowNothingAndTheShowOperationsLogTheFailure) {
  engine::LogCapture log;
  AdvixManager* m = AdvixManager::Instance();
  second->ready = false;
  m->ShowAdvixBanner();
  m->ShowAdvixRectangle();
  m->HideAdvixBanner();
  m->DestroyAdvixBanner();
  m->ShowInterstitial();
  m->ShowRewardedVideo();
  m->LogEvent("PauseButton");
  EXPECT_TRUE(taken().empty());
  // Only the two show operations log a failure; the four banner calls pass silently.
  EXPECT_EQ(log.count("Exception Generated"), 2);
  EXPECT_TRUE(log.contains("Exception Generated the interstitial ad has not been created yet"));
  EXPECT_TRUE(log.contains("Event: PauseButton"));
  step();  // set-up still runs normally afterwards
  EXPECT_TRUE(m->isSetUp());
  // The same eight calls as in an ordinary set-up: the early calls left nothing behind that adds
  // to them.
  EXPECT_EQ(taken().size(), 8u);
}

TEST_F(AdvixManagerTest, BannersAreShownHiddenAndDestroyedOnlyWhenTheyExist) {
  AdvixManager* m = setUpManager();
  taken();
  m->ShowAdvixBanner();
  m->ShowAdvixRectangle();
  m->HideAdvixBanner();
  m->DestroyAdvixBanner();
  // Each show call reaches one view, while a single hide or destroy call reaches both, the banner
  // first.
  EXPECT_EQ(taken(), (Calls{"banner top-left show", "medium rectangle bottom-left show",
                            "banner top-left hide", "medium rectangle bottom-left hide",
                            "banner top-left destroy", "medium rectangle bottom-left destroy"}));
}

TEST_F(AdvixManagerTest, LoadAdvixBannerAtPositionReplacesTheTopBannerByARectangle) {
  struct Case {
    int code;
    const char* position;
  } cases[] = {{0, "top"},         {1, "bottom"},       {2, "top-left"}, {3, "top-right"},
               {4, "bottom-left"}, {5, "bottom-right"}, {6, "centre"},   {9, "top"}};
  // One manager goes through all rows, so each row also checks that the view left by the row
  // before is destroyed first. Code 9 is outside the known positions: it falls back to top, with
  // one warning.
  AdvixManager* m = setUpManager();
  std::string previous = "banner top-left";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    taken();
    engine::LogCapture log;
    m->LoadAdvixBannerAtPosition(c.code);
    const std::string now = fmt::format("medium rectangle {}", c.position);
    EXPECT_EQ(taken(), (Calls{previous + " destroy", "create " + now + " for unit-banner",
                              now + " load", now + " hide"}));
    EXPECT_EQ(log.countAtLeast(engine::LogLevel::Warning), c.code == 9 ? 1 : 0);
    m->ShowAdvixBanner();
    EXPECT_EQ(taken(), Calls{now + " show"});
    previous = now;
  }
}

// Each handler's line, written on the main thread in the frame after the network raised the
// event on its own thread, and not before.
TEST_F(AdvixManagerTest, EveryNetworkEventIsHandedToTheMainThreadAndLogsItsLine) {
  struct Case {
    const char* line;
    engine::LogLevel level;
    std::function<void(fakes::Primary&, fakes::Second&)> raise;
  };
  using L = engine::LogLevel;
  // Each row has a line of its own, which lets one log serve the whole table: the count for a row
  // starts at 0 and must be 1 after the frame.
  const Case cases[] = {
      {"HandleAdOpened event received", L::Info,
       [](auto& p, auto&) { p.interstitial->onAdOpening(); }},
      {"HandleAdClosed event received", L::Info,
       [](auto& p, auto&) { p.interstitial->onAdClosed(); }},
      {"HandleRewardedAdLoaded event received", L::Info,
       [](auto& p, auto&) { p.rewarded->onAdLoaded(); }},
      {"HandleRewardedAdFailedToLoad event received with message: No fill", L::Info,
       [](auto& p, auto&) { p.rewarded->onAdFailedToLoad("No fill"); }},
      {"HandleRewardedAdOpening event received", L::Info,
       [](auto& p, auto&) { p.rewarded->onAdOpening(); }},
      {"HandleRewardedAdFailedToShow event received with message: The ad is not ready", L::Info,
       [](auto& p, auto&) { p.rewarded->onAdFailedToShow("The ad is not ready"); }},
      {"HandleRewardedAdClosed event received", L::Info,
       [](auto& p, auto&) { p.rewarded->onAdClosed(); }},
      {"HandleRewardedAdRewarded event received for 10 coins", L::Info,
       [](auto& p, auto&) {
         p.rewarded->onUserEarnedReward(Reward{10.0, "coins"});
       }},
      {"HandleRewardedAdRewarded event received for 2.5 gems", L::Info,
       [](auto& p, auto&) {
         p.rewarded->onUserEarnedReward(Reward{2.5, "gems"});
       }},
      {"The ad did not finish due to an error.", L::Warning,
       [](auto&, auto& s) {
         s.raise([](auto& l) { l.onFinish("rewardedVideo", ShowResult::Failed); });
       }},
      {"Nexa Rewarded Ad Skipped.", L::Info,
       [](auto&, auto& s) {
         s.raise([](auto& l) { l.onFinish("rewardedVideo", ShowResult::Skipped); });
       }},
      {"Nexa Rewarded Ad Finished.", L::Info,
       [](auto&, auto& s) {
         s.raise([](auto& l) { l.onFinish("rewardedVideo", ShowResult::Finished); });
       }},
  };
  setUpManager();
  run(3.2f);  // the second network's listener is registered
  ThreadLog log;
  const auto mainThread = std::this_thread::get_id();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    onOtherThread([&] { c.raise(*primary, *second); });
    // The event has been raised but no frame has run; a line here would mean that the handler ran
    // on the network's thread.
    EXPECT_EQ(log.count(c.line), 0);
    step();
    ASSERT_EQ(log.count(c.line), 1);
    for (const auto& l : log.lines())
      if (l.text == c.line) {
        EXPECT_EQ(l.level, c.level);
        EXPECT_EQ(l.thread, mainThread);
      }
  }
  // The second network's other events and a failed rewarded load change nothing.
  taken();
  onOtherThread([&] {
    second->raise([](auto& l) {
      l.onReady("video");
      l.onError("No fill");
      l.onStart("video");
    });
  });
  // Five seconds covers the 2 s delay an interstitial retry has, so a retry set off by the failed
  // rewarded load above would show here.
  run(5.0f);
  EXPECT_TRUE(taken().empty());
}

// Four threads raise 250 events each through the same callback, without a lock on this side, so
// the hand-off must take concurrent calls. One frame must then deliver all 1000.
TEST_F(AdvixManagerTest, ManyEventsArrivingInOneFrameAreAllHandledOnTheMainThread) {
  setUpManager();
  ThreadLog log;
  constexpr int kThreads = 4, kEach = 250;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) primary->rewarded->onAdClosed();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(log.count("HandleRewardedAdClosed event received"), 0);
  step();
  EXPECT_EQ(log.count("HandleRewardedAdClosed event received"), kThreads * kEach);
  for (const auto& l : log.lines()) EXPECT_EQ(l.thread, std::this_thread::get_id());
}

TEST_F(AdvixManagerTest, AnEventForADestroyedManagerIsDropped) {
  AdvixManager* m = setUpManager();
  ThreadLog log;
  // A copy of the callback, as a network could still hold it after the manager has gone.
  auto closed = primary->rewarded->onAdClosed;
  // The frame after destroy() lets the removal take effect before the event is raised; the frame
  // after the event is where it would be delivered.
  engine::destroy(&m->object());
  step();
  onOtherThread([&] { closed(); });
  step();
  EXPECT_EQ(log.count("HandleRewardedAdClosed event received"), 0);
}

TEST_F(AdvixManagerTest, RewardsCloseThePendingKindsAndCreditNothing) {
  struct Case {
    const char* name;
    std::function<void(fakes::Primary&, fakes::Second&)> raise;
    bool clears;
  } cases[] = {
      {"primary reward",
       [](auto& p, auto&) {
         p.rewarded->onUserEarnedReward(Reward{10, "coins"});
       },
       true},
      {"finished rewarded video",
       [](auto&, auto& s) {
         s.raise([](auto& l) { l.onFinish("rewardedVideo", ShowResult::Finished); });
       },
       true},
      {"finished fallback interstitial",
       [](auto&, auto& s) { s.raise([](auto& l) { l.onFinish("video", ShowResult::Finished); }); },
       true},
      {"skipped video",
       [](auto&, auto& s) {
         s.raise([](auto& l) { l.onFinish("rewardedVideo", ShowResult::Skipped); });
       },
       false},
      {"failed video",
       [](auto&, auto& s) {
         s.raise([](auto& l) { l.onFinish("rewardedVideo", ShowResult::Failed); });
       },
       false},
      {"rewarded ad closed", [](auto& p, auto&) { p.rewarded->onAdClosed(); }, false},
  };
  setUpManager();
  run(3.2f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row starts with all four kinds pending, so it shows both that a reward clears them all
    // and that a skip, failure or plain close leaves them all set.
    AdvixManager::isCash = AdvixManager::isDiamond = AdvixManager::isEnergy =
        AdvixManager::isNextLevel = true;
    onOtherThread([&] { c.raise(*primary, *second); });
    step();
    for (bool kind : {AdvixManager::isCash, AdvixManager::isDiamond, AdvixManager::isEnergy,
                      AdvixManager::isNextLevel})
      EXPECT_EQ(kind, !c.clears);
  }
}

TEST_F(AdvixManagerTest, RewardAmountGoesToThePendingKindsOnly) {
  AdvixManager* m = AdvixManager::Instance();
  m->RewardAmount(50);  // nothing pending
  EXPECT_EQ(m->cashReward + m->diamondReward + m->energyReward, 0);
  // Two kinds are pending: the diamond amount becomes 75, and the next-level flag brings no amount
  // to cash or energy.
  AdvixManager::isDiamond = true;
  AdvixManager::isNextLevel = true;
  m->RewardAmount(75);
  EXPECT_EQ(m->cashReward, 0);
  EXPECT_EQ(m->diamondReward, 75);
  EXPECT_EQ(m->energyReward, 0);
}

TEST_F(AdvixManagerTest, TheManagerIsKeptAcrossSceneLoadsAndSetUpOnce) {
  engine_->scenes().registerScene("A", [] { engine::createObject("Camera"); });
  engine_->scenes().registerScene("B", [] { engine::createObject("Camera"); });
  engine_->loadSceneNow("A");
  AdvixManager* m = setUpManager();
  engine_->scenes().load("B");
  run(0.5f);
  EXPECT_EQ(engine_->scenes().activeSceneName(), "B");
  EXPECT_EQ(AdvixManager::Instance(), m);
  // The list has not been emptied in this test, so the count covers both scenes: a second set-up
  // would make it 2.
  EXPECT_EQ(calls.count("create interstitial for unit-inter"), 1);
}

// A scene of its own may carry an ad manager: met after the first one exists, it is destroyed
// with its object, and Instance keeps returning the first; none anywhere creates one.
TEST_F(AdvixManagerTest, ASecondManagerMetInALaterSceneIsDestroyed) {
  engine_->scenes().registerScene("A", [] { engine::createObject("Camera"); });
  // The builder runs only when B is loaded, so its manager appears while the first one is alive.
  // The child object is there to show that the whole object tree is removed.
  engine_->scenes().registerScene("B", [] {
    engine::Object* o = engine::createObject("SceneAds");
    o->addComponent<AdvixManager>();
    engine::createObject("Child", o);
  });
  engine_->loadSceneNow("A");
  EXPECT_EQ(engine::findObject("AdvixManager"), nullptr);
  AdvixManager* first = AdvixManager::Instance();  // none in any scene: one is created
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->object().name(), "AdvixManager");
  step();
  engine_->scenes().load("B");
  step();  // the switch happens at the end of this frame
  step();  // the duplicate goes at the end of the next
  EXPECT_EQ(engine::findObject("SceneAds"), nullptr);
  EXPECT_EQ(engine::findObject("Child"), nullptr);
  EXPECT_EQ(AdvixManager::Instance(), first);
  // Instance() alone would not show a surviving duplicate, so the managers are counted too.
  EXPECT_EQ(engine_->findAllOfType<AdvixManager>().size(), 1u);
}
