// The local ad networks: latency, fill, failure messages, events from the worker, and what a
// shown ad puts on the overlay.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "engine/adsdk/ad_services.h"
#include "engine/adsdk/painter.h"
#include "engine/core/engine.h"

using namespace engine::adsdk;

namespace {

// Short, round times so tests can count frames. The two ad lengths differ (2 s and 3 s), so a test
// can tell which one was used.
AdSettings quick(float fillRate = 1.0f, float latency = 0.5f) {
  AdSettings s;
  s.fillRate = fillRate;
  s.latency = latency;
  s.interstitialSeconds = 2.0f;
  s.rewardedSeconds = 3.0f;
  s.gameId = "game-1";
  return s;
}

// One engine with the ad services installed. The constructor already runs one frame, so the clock
// stands at 0.1 s when a test makes its first request.
struct Fixture {
  explicit Fixture(AdSettings s) : ads(install(e, std::move(s))) { step(); }
  void step(float dt = 0.1f) { e.frame(dt); }
  void run(float seconds, float dt = 0.1f) {
    // Rounded, because the float quotient may land just under a whole number, and plain truncation
    // would then run one frame too few.
    for (long n = std::lround(seconds / dt); n > 0; --n) step(dt);
  }
  // Must stay declared above ads: members are set up in this order, and install needs a live
  // engine.
  engine::Engine e;
  AdServices& ads;
};

// Events come in on the network's thread while the test reads on its own, so the list is touched
// under the lock. Build it on the test's thread, since mainId is taken at construction.
struct Recorder {
  std::mutex m;
  std::vector<std::string> events;
  std::atomic<int> offMainThread{0};
  std::thread::id mainId = std::this_thread::get_id();
  void add(std::string what) {
    if (std::this_thread::get_id() != mainId) ++offMainThread;
    std::lock_guard lock(m);
    events.push_back(std::move(what));
  }
  std::vector<std::string> get() {
    std::lock_guard lock(m);
    return events;
  }
};

// The handlers hold a reference to the recorder, so it must be alive whenever the ad can still
// raise an event.
void attach(RewardedAd& ad, Recorder& r) {
  ad.onAdLoaded = [&r] { r.add("loaded"); };
  ad.onAdFailedToLoad = [&r](const std::string& m) { r.add("failed to load: " + m); };
  ad.onAdOpening = [&r] { r.add("opening"); };
  ad.onAdFailedToShow = [&r](const std::string& m) { r.add("failed to show: " + m); };
  ad.onUserEarnedReward = [&r](const Reward& w) {
    r.add("reward " + std::to_string(int(w.amount)) + " " + w.type);
  };
  ad.onAdClosed = [&r] { r.add("closed"); };
}

struct Listener : SecondNetworkListener {
  Recorder r;
  void onReady(const std::string& p) override { r.add("ready " + p); }
  void onError(const std::string& m) override { r.add("error " + m); }
  void onStart(const std::string& p) override { r.add("start " + p); }
  void onFinish(const std::string& p, ShowResult res) override {
    r.add(std::string("finish ") + p + " " + showResultName(res));
  }
};

}  // namespace

TEST(LocalPrimaryNetwork, ARequestIsAnsweredAfterTheLatencyOnTheWorkerThread) {
  Fixture f(quick(1.0f, 0.5f));
  auto ad = f.ads.primary().createRewarded("unit-r");
  Recorder r;
  attach(*ad, r);
  ad->loadAd(AdRequest::Builder().build());
  // The request goes out at 0.1 s and is due at 0.6 s: this run ends at 0.5 s, the next at 0.7 s.
  f.run(0.4f);
  EXPECT_FALSE(ad->isLoaded());
  EXPECT_TRUE(r.get().empty());
  f.run(0.2f);
  EXPECT_TRUE(ad->isLoaded());
  EXPECT_EQ(r.get(), std::vector<std::string>{"loaded"});
  EXPECT_EQ(r.offMainThread, 1);  // raised on the network's thread, as a real network does
}

TEST(LocalPrimaryNetwork, RequestsFailAsTheSettingsSay) {
  // Mode Off beats the test unit, and the test unit beats a fill rate of 0. The failure message
  // set below is expected for a fill refused by the rate; with mode Off the answer is still No
  // fill.
  struct Case {
    const char* name;
    AdMode mode;
    float fillRate;
    std::string unit;
    std::string expected;
  } cases[] = {
      {"fill rate 0", AdMode::Local, 0.0f, "unit-r", "failed to load: Out of ads"},
      {"fill rate 1", AdMode::Local, 1.0f, "unit-r", "loaded"},
      {"no unit set", AdMode::Local, 1.0f, "", "failed to load: Ad unit is not set"},
      {"test unit fills always", AdMode::Local, 0.0f, LocalPrimaryNetwork::kTestUnits().rewarded,
       "loaded"},
      {"networks off", AdMode::Off, 1.0f, "unit-r", "failed to load: No fill"},
      {"networks off, test unit", AdMode::Off, 1.0f, LocalPrimaryNetwork::kTestUnits().rewarded,
       "failed to load: No fill"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdSettings s = quick(c.fillRate, 0.1f);
    s.mode = c.mode;
    s.failureMessage = "Out of ads";
    Fixture f(s);
    auto ad = f.ads.primary().createRewarded(c.unit);
    Recorder r;
    attach(*ad, r);
    ad->loadAd(AdRequest::Builder().build());
    f.run(0.3f);
    EXPECT_EQ(r.get(), std::vector<std::string>{c.expected});
  }
}

TEST(LocalPrimaryNetwork, TheSameSeedGivesTheSameAnswers) {
  // Plays 40 requests and writes 1 for a fill and 0 for a refusal. The latency of 0 lets one frame
  // bring the answer, so there is one character per request.
  auto answers = [](uint64_t seed) {
    AdSettings s = quick(0.5f, 0.0f);
    s.seed = seed;
    Fixture f(s);
    auto ad = f.ads.primary().createInterstitial("unit-i");
    std::string out;
    ad->onAdFailedToLoad = [&out](const std::string&) { out += '0'; };
    for (int i = 0; i < 40; ++i) {
      ad->loadAd(AdRequest::Builder().build());
      f.step();
      if (ad->isLoaded()) {
        out += '1';
        ad->show();  // empties it for the next request
        // The shown ad is taken off at once, so the next round starts with no ad loaded and none
        // on screen.
        f.ads.overlay().close(f.ads.overlay().topFullScreen()->id);
        f.step();
      }
    }
    return out;
  };
  const std::string a = answers(42);
  EXPECT_EQ(a, answers(42));
  // With both digits present the equal strings mean something: a network that filled or refused
  // every request would match itself too.
  EXPECT_NE(a.find('0'), std::string::npos);
  EXPECT_NE(a.find('1'), std::string::npos);
}

TEST(LocalPrimaryNetwork, ARewardedAdPaysOnlyWhenPlayedToTheEnd) {
  for (bool closeEarly : {false, true}) {
    SCOPED_TRACE(closeEarly ? "closed early" : "played to the end");
    engine::LogCapture log;
    Fixture f(quick(1.0f, 0.1f));
    auto ad = f.ads.primary().createRewarded("unit-r");
    Recorder r;
    attach(*ad, r);
    ad->show();  // nothing loaded yet
    ad->loadAd(AdRequest::Builder().build());
    f.run(0.3f);
    ad->show();
    EXPECT_FALSE(ad->isLoaded());
    const AdView* v = f.ads.overlay().topFullScreen();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->kind, AdViewKind::RewardedAd);
    EXPECT_FLOAT_EQ(v->duration, 3.0f);
    f.run(1.0f);
    ASSERT_NE(f.ads.overlay().topFullScreen(), nullptr);
    // 3 s less the 1 s played; the margin is just over one frame of 0.1 s.
    EXPECT_NEAR(f.ads.overlay().topFullScreen()->remaining(), 2.0f, 0.11f);
    EXPECT_TRUE(f.e.input().pointerCaptured) << "the widgets beneath must not take presses";
    if (closeEarly) {
      // The player presses the close control (input is bottom-left, the overlay top-left).
      const AdRect c = f.ads.overlay().topFullScreen()->closeRect;
      engine::InputEvent press;
      press.kind = engine::InputEvent::Kind::PointerDown;
      // The middle of the control, turned upside down: on a screen 720 high, a control at y 10 and
      // 40 high has its middle 30 from the top, so 690 from the bottom.
      press.position = {c.x + c.width / 2, float(f.e.app().screenHeight()) - (c.y + c.height / 2)};
      f.e.input().queue(press);
      f.step();
    } else {
      f.run(2.1f);
    }
    f.run(0.2f);
    EXPECT_EQ(f.ads.overlay().topFullScreen(), nullptr);
    EXPECT_FALSE(f.e.input().pointerCaptured);
    std::vector<std::string> expected{"failed to show: The ad is not ready", "loaded", "opening"};
    if (!closeEarly) expected.push_back("reward 10 coins");
    expected.push_back("closed");
    EXPECT_EQ(r.get(), expected);
    // An early close falls in the frame that reads the press, so the text is checked just as far
    // as the whole second.
    EXPECT_TRUE(log.contains(closeEarly ? "Ad closed: rewarded ad after 1."
                                        : "Ad closed: rewarded ad after 3.0 s"));
  }
}

TEST(LocalPrimaryNetwork, ABannerAppearsAtItsPositionOnceLoadedAndShown) {
  engine::LogCapture log;
  Fixture f(quick(1.0f, 0.5f));
  auto banner = f.ads.primary().createBanner("unit-b", AdSize::Banner, AdPosition::TopLeft);
  auto rect =
      f.ads.primary().createBanner("unit-m", AdSize::MediumRectangle, AdPosition::BottomLeft);
  banner->loadAd(AdRequest::Builder().build());
  rect->loadAd(AdRequest::Builder().build());
  banner->show();  // before it has loaded: takes effect once it has
  f.run(0.3f);
  // At 0.4 s, before the answer: the early show has put nothing up.
  EXPECT_TRUE(f.ads.overlay().views().empty());
  f.run(0.4f);
  ASSERT_EQ(f.ads.overlay().views().size(), 1u);
  const AdView& v = f.ads.overlay().views()[0];
  EXPECT_EQ(v.describe(), "banner top-left");
  EXPECT_NEAR(v.shownAt, 0.6, 1e-3);  // requested at 0.1 s, answered 0.5 s later
  EXPECT_EQ(v.rect.x, 0);
  EXPECT_EQ(v.rect.y, 0);
  rect->show();
  f.step();
  EXPECT_EQ(f.ads.overlay().describe(), "banner top-left; medium rectangle bottom-left");
  const AdView& m = f.ads.overlay().views()[1];
  EXPECT_FLOAT_EQ(m.rect.y + m.rect.height, float(f.e.app().screenHeight()));
  f.run(2.0f);
  banner->hide();
  rect->destroy();
  rect->show();  // destroyed: stays away
  f.step();
  EXPECT_TRUE(f.ads.overlay().views().empty());
  EXPECT_TRUE(log.contains("Ad shown: banner top-left"));
  // Shown at 0.6 s and hidden at 2.9 s (0.1 + 0.3 + 0.4 + 0.1 + 2.0). The rectangle was shown at
  // 0.8 s, hence its 2.1 s.
  EXPECT_TRUE(log.contains("Ad hidden: banner top-left after 2.3 s"));
  EXPECT_TRUE(log.contains("Ad hidden: medium rectangle bottom-left after 2.1 s"));
}

TEST(AdOverlay, LaysBannersOutAtTheSevenPositions) {
  AdOverlay o;
  o.update(0, 0, 960, 480);  // scale 1: a banner is 320 x 50, a rectangle 300 x 250
  // On 960 x 480 a 320 x 50 banner is centred at x (960 - 320) / 2 = 320 and y (480 - 50) / 2 =
  // 215; the far edges give x 640 and y 430.
  struct Case {
    AdPosition p;
    float x, y;
  } cases[] = {{AdPosition::Top, 320, 0},        {AdPosition::Bottom, 320, 430},
               {AdPosition::TopLeft, 0, 0},      {AdPosition::TopRight, 640, 0},
               {AdPosition::BottomLeft, 0, 430}, {AdPosition::BottomRight, 640, 430},
               {AdPosition::Center, 320, 215}};
  for (const Case& c : cases) {
    int id = o.showBanner(AdViewKind::Banner, "primary", "u", c.p, false);
    const AdView* v = o.find(id);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->rect.x, c.x) << adPositionName(c.p);
    EXPECT_EQ(v->rect.y, c.y) << adPositionName(c.p);
    EXPECT_EQ(v->rect.width, 320);
    o.hide(id);
  }
  // 6 is the last code; one past it and a negative one fall back to Top.
  EXPECT_EQ(adPositionFromCode(6), AdPosition::Center);
  EXPECT_EQ(adPositionFromCode(7), AdPosition::Top);
  EXPECT_EQ(adPositionFromCode(-1), AdPosition::Top);
}

TEST(AdOverlay, APressOutsideTheCloseControlLeavesTheAdOnScreen) {
  AdOverlay o;
  o.update(0, 0, 1280, 720);
  // Three states in one int: -1 the callback has not run, 0 closed early, 1 played out.
  int ended = -1;
  int id = o.showFullScreen(AdViewKind::Interstitial, "primary", "u", 5, false,
                            [&](bool completed) { ended = completed; });
  EXPECT_FALSE(o.pressAt(640, 360));
  EXPECT_NE(o.find(id), nullptr);
  const AdRect c = o.find(id)->closeRect;
  EXPECT_TRUE(o.pressAt(c.x + 1, c.y + 1));
  EXPECT_EQ(o.find(id), nullptr);
  // No update ran since the press, so the callback was called from within pressAt.
  EXPECT_EQ(ended, 0);
}

TEST(LocalSecondNetwork, PlacementsFillAfterStartAndReportHowAVideoEnded) {
  engine::LogCapture log;
  Fixture f(quick(1.0f, 0.5f));
  auto listener = std::make_shared<Listener>();
  SecondAdNetwork& net = f.ads.second();
  net.addListener(listener);
  EXPECT_FALSE(net.isReady());
  // A show before the start is not dropped in silence: it brings an error and then a finish marked
  // failed.
  net.show("video");  // not started
  f.run(0.2f);
  net.initialize("game-1", false);
  // Started at 0.3 s, the placements fill at 0.8 s: not ready at the end of this run (0.6 s),
  // ready at the end of the next (0.9 s).
  f.run(0.3f);
  EXPECT_FALSE(net.isReady());
  f.run(0.3f);
  EXPECT_TRUE(net.isReady());
  net.show("rewardedVideo");
  f.run(0.2f);
  ASSERT_NE(f.ads.overlay().topFullScreen(), nullptr);
  EXPECT_EQ(f.ads.overlay().topFullScreen()->describe(), "video \"rewardedVideo\"");
  f.ads.overlay().close(f.ads.overlay().topFullScreen()->id);  // closed early
  f.run(0.2f);
  net.show("video");
  EXPECT_FALSE(net.isReady());  // the default placement is playing
  f.run(2.1f);                  // a video placement plays for the interstitial duration
  net.show("elsewhere");
  f.run(0.2f);
  // The rewarded placement refills while the 2 s video still plays, so its second ready falls
  // between that video's start and finish.
  EXPECT_EQ(listener->r.get(),
            (std::vector<std::string>{
                "error Placement \"video\" is not ready", "finish video failed", "ready video",
                "ready rewardedVideo", "start rewardedVideo", "finish rewardedVideo skipped",
                "start video", "ready rewardedVideo",  // refilled after its show
                "finish video finished", "error Placement \"elsewhere\" is not ready",
                "finish elsewhere failed"}));
  // As many off-thread events as events in all: none came on the main thread, not even the errors
  // that show brings.
  EXPECT_EQ(listener->r.offMainThread, int(listener->r.get().size()));
  f.run(0.5f);
  EXPECT_TRUE(net.isReady());  // refilled after the show
}

TEST(LocalSecondNetwork, WithoutAGameIdOnlyTestModeStarts) {
  for (bool test : {false, true}) {
    AdSettings s = quick(0.0f, 0.1f);  // nothing fills, except in test mode
    Fixture f(s);
    auto listener = std::make_shared<Listener>();
    auto& net = static_cast<LocalSecondNetwork&>(f.ads.second());
    net.addListener(listener);
    net.initialize("", test);
    f.run(0.3f);
    EXPECT_EQ(net.initialized(), test);
    // The fill rate is 0 in both rounds, so readiness here comes from test mode.
    EXPECT_EQ(net.isReady(), test);
    if (!test) {
      EXPECT_EQ(listener->r.get(),
                std::vector<std::string>{"error Game ID is not set; the network did not start"});
    } else {
      EXPECT_EQ(net.gameId(), LocalSecondNetwork::kTestGameId);
    }
  }
}

TEST(LocalSecondNetwork, APlacementWithoutFillTriesAgainLater) {
  AdSettings s = quick(1.0f, 0.1f);
  s.mode = AdMode::Off;
  s.refillSeconds = 1.0f;
  Fixture f(s);
  auto listener = std::make_shared<Listener>();
  f.ads.second().addListener(listener);
  f.ads.second().initialize("game-1", false);
  // Two tries fit in, at 0.1 s and 1.1 s; a third would come after 2 s. Two placements times two
  // tries give the four events below.
  f.run(1.25f);
  EXPECT_FALSE(f.ads.second().isReady());
  // Both placements failed once at 0.1 s and again at 1.1 s.
  EXPECT_EQ(listener->r.get().size(), 4u);
  EXPECT_EQ(listener->r.get()[0], "error No fill (placement \"video\")");
}

TEST(AdSettings, OutOfRangeValuesAreClamped) {
  engine::LogCapture log;
  AdSettings s;
  s.fillRate = 3.0f;
  s.latency = -1.0f;
  // NaN compares false with both bounds, so a plain range test would let it through; sanitize has
  // to replace it, here with 5 s.
  s.interstitialSeconds = std::numeric_limits<float>::quiet_NaN();
  s.sanitize();
  EXPECT_EQ(s.fillRate, 1.0f);
  EXPECT_EQ(s.latency, 0.0f);
  EXPECT_EQ(s.interstitialSeconds, 5.0f);
  EXPECT_EQ(log.count("Ad settings:"), 3);
}

TEST(AdPainter, DrawsBannersAsCardsAndFullScreenAdsWithCountdownAndCloseControl) {
  // Writes down the geometry of fills and the words of texts, but no colours or text sizes, so
  // restyling does not break the test while moving a card does.
  struct Recording : AdPainter {
    std::vector<std::string> calls;
    void fill(const AdRect& r, engine::Color) override {
      calls.push_back(fmt::format("fill {} {} {} {}", r.x, r.y, r.width, r.height));
    }
    void outline(const AdRect&, engine::Color, float) override { calls.push_back("outline"); }
    void text(const AdRect&, std::string_view t, float, engine::Color) override {
      calls.push_back("text " + std::string(t));
    }
  } p;
  AdOverlay o;
  o.update(0, 0, 960, 480);
  o.showFullScreen(AdViewKind::RewardedAd, "primary", "local-test-rewarded", 15, true, nullptr);
  // Shown after the full-screen ad, yet expected first in the calls: painting order follows the
  // kind of view, not the order of showing.
  o.showBanner(AdViewKind::Banner, "primary", "unit-b", AdPosition::TopLeft, false);
  // 3.5 s of 15 leave 11.5, and the countdown rounds up to 12.
  o.update(3.5f, 3.5, 960, 480);
  paintOverlay(o, p);
  const AdRect c = o.topFullScreen()->closeRect;
  EXPECT_EQ(p.calls,
            (std::vector<std::string>{
                "fill 0 0 320 50", "outline", "text Ad", "text unit-b",  // banners under
                "fill 0 0 960 480", "text Rewarded ad", "text Test ad · local-test-rewarded",
                "text Reward in 12", fmt::format("fill {} {} {} {}", c.x, c.y, c.width, c.height),
                "outline", "text X"}));
  AdView v = *o.topFullScreen();
  v.kind = AdViewKind::Interstitial;
  v.rewarded = false;
  v.elapsed = 14.2f;
  // 0.8 s left still reads 1; with nothing left the text is gone.
  EXPECT_EQ(countdownText(v), "Closes in 1");
  v.elapsed = 15;
  EXPECT_EQ(countdownText(v), "");
}
