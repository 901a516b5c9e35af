/*
 * Plays both ad networks locally, with no real ads behind them. Requests become delayed jobs on
 * the worker, where decide() settles whether they fill; a filled banner goes back through the
 * main-thread queue to reach the overlay, while the other ads raise their handlers from the
 * worker. When a full-screen ad ends, the overlay's callback posts the closing events to the
 * worker. Jobs share a state object with the ad or network that posted them, and its alive flag
 * silences them once the owner is gone.
 */
#include "engine/adsdk/local_networks.h"

#include <atomic>
#include <map>
#include <vector>

#include <fmt/format.h>

#include "engine/core/log.h"

namespace engine::adsdk {

// The seed is read from the settings member because s has been moved from by then, so settings
// must stay declared before rng_.
LocalContext::LocalContext(AdSettings s, std::shared_ptr<AdWorker> w,
                           std::shared_ptr<MainThreadQueue> q, std::shared_ptr<AdOverlay> o)
    : settings(std::move(s)),
      worker(std::move(w)),
      mainThread(std::move(q)),
      overlay(std::move(o)),
      rng_(settings.seed) {}

// The order of the tests matters: mode Off refuses even test ads, and a test ad fills whatever the
// fill rate is and without using up a random number. The message is written only when the answer
// is false.
bool LocalContext::decide(const std::string& unit, bool test, std::string& message) {
  if (settings.mode == AdMode::Off) {
    message = "No fill";
    return false;
  }
  if (test) return true;
  if (unit.empty()) {
    message = "Ad unit is not set";
    return false;
  }
  float roll;
  {
    std::lock_guard lock(rngMutex_);
    // Dropping 8 bits leaves 24, which a float holds exactly. The largest roll is therefore just
    // below 1, so a fill rate of 1 fills every request and a rate of 0 none.
    roll = float(rng_.nextU32() >> 8) / 16777216.0f;  // [0, 1)
  }
  if (roll < settings.fillRate) return true;
  message = settings.failureMessage;
  return false;
}

namespace {

bool isTestUnit(const std::string& unit) {
  const TestUnits t = LocalPrimaryNetwork::kTestUnits();
  return unit == t.banner || unit == t.interstitial || unit == t.rewarded;
}

// --------------------------------------------------------------------------------------------
// Banner
// --------------------------------------------------------------------------------------------
struct BannerState {
  // Cleared by destroy() and read by worker jobs, which then stop.
  std::atomic<bool> alive{true};
  // Set on the worker, read by refresh() on the main thread.
  std::atomic<bool> loaded{false};
  // Main thread only:
  bool wantVisible = false;
  bool destroyed = false;
  // The overlay's id for the banner on screen; 0 while none is shown.
  int viewId = 0;
};

// Keeps its changing state in a shared BannerState, since a load job or a queued refresh can
// outlive the banner. Those closures copy the unit, size and position and never touch the banner
// itself.
class LocalBanner : public BannerView {
 public:
  LocalBanner(std::shared_ptr<LocalContext> c, std::string unit, AdSize size, AdPosition pos)
      : ctx_(std::move(c)),
        unit_(std::move(unit)),
        size_(size),
        position_(pos),
        st_(std::make_shared<BannerState>()) {}
  ~LocalBanner() override { destroy(); }

  // Asks for an ad after the set latency. A failure is only logged and does not clear an earlier
  // success.
  void loadAd(const AdRequest&) override {
    if (st_->destroyed) return;
    ctx_->worker->post(ctx_->settings.latency, [ctx = ctx_, st = st_, unit = unit_, size = size_,
                                                pos = position_] {
      if (!st->alive) return;
      std::string message;
      if (!ctx->decide(unit, isTestUnit(unit), message)) {
        log::info("Ad network: {} {} failed to load: {}", adSizeName(size), adPositionName(pos),
                  message);
        return;
      }
      st->loaded = true;
      // The overlay is changed on the main thread, so the worker only queues the refresh. If the
      // banner is destroyed in between, refresh() sees that and shows nothing.
      ctx->mainThread->post([ctx, st, unit, size, pos] { refresh(*ctx, *st, unit, size, pos); });
    });
  }
  void show() override { setWanted(true); }
  void hide() override { setWanted(false); }
  void destroy() override {
    if (st_->destroyed) return;
    // Must be set before the refresh, which then finds the banner unwanted and takes its view
    // down. It also makes a second call, such as the destructor's, do nothing.
    st_->destroyed = true;
    st_->alive = false;
    refresh(*ctx_, *st_, unit_, size_, position_);
  }

 private:
  void setWanted(bool visible) {
    if (st_->destroyed) return;
    // The wish is kept even before an ad has loaded: show() followed by a successful load brings
    // the banner up from the load's own refresh.
    st_->wantVisible = visible;
    refresh(*ctx_, *st_, unit_, size_, position_);
  }
  // Brings the overlay in line with the state and acts only on a change, so repeated calls do no
  // harm. For example, show() before loading leaves viewId at 0; after loading, the next call
  // creates the view, and hide() removes it and sets viewId back to 0.
  static void refresh(LocalContext& ctx, BannerState& st, const std::string& unit, AdSize size,
                      AdPosition pos) {
    const bool want = !st.destroyed && st.wantVisible && st.loaded;
    if (want && st.viewId == 0) {
      st.viewId = ctx.overlay->showBanner(
          size == AdSize::Banner ? AdViewKind::Banner : AdViewKind::MediumRectangle, "primary",
          unit, pos, isTestUnit(unit));
    } else if (!want && st.viewId != 0) {
      ctx.overlay->hide(st.viewId);
      st.viewId = 0;
    }
  }

  std::shared_ptr<LocalContext> ctx_;
  std::string unit_;
  AdSize size_;
  AdPosition position_;
  std::shared_ptr<BannerState> st_;
};

// --------------------------------------------------------------------------------------------
// Interstitial and rewarded ads
// --------------------------------------------------------------------------------------------
struct FullScreenState {
  std::atomic<bool> alive{true};
  std::atomic<bool> loaded{false};
  // True from the request until its answer, so that a second loadAd in the meantime is ignored.
  std::atomic<bool> loading{false};
  bool showing = false;  // main thread only
};

// One loaded ad serves one show: loadAd() sets loaded from the worker, show() uses it up, and
// another loadAd() is needed for the next. Handlers are copied when the request or show is made,
// so one assigned later is not used for it.
class LocalInterstitial : public InterstitialAd {
 public:
  LocalInterstitial(std::shared_ptr<LocalContext> c, std::string unit)
      : ctx_(std::move(c)), unit_(std::move(unit)), st_(std::make_shared<FullScreenState>()) {}
  ~LocalInterstitial() override { st_->alive = false; }

  bool isLoaded() const override { return st_->loaded; }
  void loadAd(const AdRequest&) override {
    // The exchange marks the request as running and tells whether one already was, in a single
    // step.
    if (st_->loaded || st_->loading.exchange(true)) return;
    ctx_->worker->post(ctx_->settings.latency,
                       [ctx = ctx_, st = st_, unit = unit_, failed = onAdFailedToLoad] {
                         if (!st->alive) return;
                         std::string message;
                         const bool filled = ctx->decide(unit, isTestUnit(unit), message);
                         if (filled) st->loaded = true;
                         // Cleared before the handler runs, so a handler that calls loadAd again
                         // starts a new request instead of being ignored.
                         st->loading = false;
                         if (!filled && failed) failed(message);
                       });
  }
  void show() override {
    if (!st_->loaded || st_->showing) {
      log::info("Ad network: no interstitial is loaded; show ignored");
      return;
    }
    // Used up at once, so a new ad can be requested while this one is still on screen.
    st_->loaded = false;
    st_->showing = true;
    ctx_->overlay->showFullScreen(AdViewKind::Interstitial, "primary", unit_,
                                  ctx_->settings.interstitialSeconds, isTestUnit(unit_),
                                  [ctx = ctx_, st = st_, closed = onAdClosed](bool) {
                                    // Cleared before the closing event is posted, so by the time
                                    // onAdClosed runs this ad no longer blocks the next show.
                                    st->showing = false;
                                    ctx->worker->post(0, [st, closed] {
                                      if (st->alive && closed) closed();
                                    });
                                  });
    // Posted with no delay rather than called here, so the handler runs from the worker like the
    // other events and not inside show().
    ctx_->worker->post(0, [st = st_, opening = onAdOpening] {
      if (st->alive && opening) opening();
    });
  }

 private:
  std::shared_ptr<LocalContext> ctx_;
  std::string unit_;
  std::shared_ptr<FullScreenState> st_;
};

// Follows the interstitial's cycle, but also reports a successful load, a refused show and the
// reward.
class LocalRewarded : public RewardedAd {
 public:
  LocalRewarded(std::shared_ptr<LocalContext> c, std::string unit)
      : ctx_(std::move(c)), unit_(std::move(unit)), st_(std::make_shared<FullScreenState>()) {}
  ~LocalRewarded() override { st_->alive = false; }

  bool isLoaded() const override { return st_->loaded; }
  void loadAd(const AdRequest&) override {
    if (st_->loaded || st_->loading.exchange(true)) return;
    ctx_->worker->post(ctx_->settings.latency, [ctx = ctx_, st = st_, unit = unit_,
                                                loaded = onAdLoaded, failed = onAdFailedToLoad] {
      if (!st->alive) return;
      std::string message;
      const bool filled = ctx->decide(unit, isTestUnit(unit), message);
      if (filled) st->loaded = true;
      st->loading = false;
      // Both flags are settled before either handler is called, so a handler for a failed load can
      // ask again straight away.
      if (filled && loaded) loaded();
      if (!filled && failed) failed(message);
    });
  }
  void show() override {
    if (!st_->loaded || st_->showing) {
      // A refused show is answered with an event. The reason is chosen here, on the main thread
      // where showing may be read, and travels with the job as a copy.
      ctx_->worker->post(0, [st = st_, failed = onAdFailedToShow,
                             why = std::string(st_->showing ? "An ad is already showing"
                                                            : "The ad is not ready")] {
        if (st->alive && failed) failed(why);
      });
      return;
    }
    st_->loaded = false;
    st_->showing = true;
    ctx_->overlay->showFullScreen(
        AdViewKind::RewardedAd, "primary", unit_, ctx_->settings.rewardedSeconds, isTestUnit(unit_),
        [ctx = ctx_, st = st_, earned = onUserEarnedReward, closed = onAdClosed](bool completed) {
          st->showing = false;
          Reward reward{ctx->settings.rewardAmount, ctx->settings.rewardType};
          // One job raises both events, which fixes their order: the reward comes before the
          // close. An ad closed early gives completed as false and raises only the close.
          ctx->worker->post(0, [st, completed, reward, earned, closed] {
            if (!st->alive) return;
            if (completed && earned) earned(reward);
            if (closed) closed();
          });
        });
    ctx_->worker->post(0, [st = st_, opening = onAdOpening] {
      if (st->alive && opening) opening();
    });
  }

 private:
  std::shared_ptr<LocalContext> ctx_;
  std::string unit_;
  std::shared_ptr<FullScreenState> st_;
};

}  // namespace

LocalPrimaryNetwork::LocalPrimaryNetwork(std::shared_ptr<LocalContext> context)
    : context_(std::move(context)) {}

namespace {
// Said once per ad object, not once per failed request (interstitials retry every 2 s), and as
// information: a build without ad units (a developer's, a test's) is a normal state.
void noteIfNoUnit(const std::string& unit, const char* what, const char* option) {
  if (unit.empty())
    log::info("Ad network: the {} has no ad unit, so its requests fail (set {} or use --ads-test)",
              what, option);
}
}  // namespace

std::unique_ptr<BannerView> LocalPrimaryNetwork::createBanner(const std::string& adUnit,
                                                              AdSize size, AdPosition position) {
  // Creating the ad only notes a missing unit; no request is made until loadAd.
  noteIfNoUnit(adUnit, adSizeName(size),
               size == AdSize::Banner ? "--ads-banner-unit" : "--ads-rectangle-unit");
  return std::make_unique<LocalBanner>(context_, adUnit, size, position);
}
std::unique_ptr<InterstitialAd> LocalPrimaryNetwork::createInterstitial(const std::string& adUnit) {
  noteIfNoUnit(adUnit, "interstitial", "--ads-interstitial-unit");
  return std::make_unique<LocalInterstitial>(context_, adUnit);
}
std::unique_ptr<RewardedAd> LocalPrimaryNetwork::createRewarded(const std::string& adUnit) {
  noteIfNoUnit(adUnit, "rewarded ad", "--ads-rewarded-unit");
  return std::make_unique<LocalRewarded>(context_, adUnit);
}

// --------------------------------------------------------------------------------------------
// Second network
// --------------------------------------------------------------------------------------------
struct LocalSecondNetwork::State {
  std::atomic<bool> alive{true};
  // Guards the listeners, the ready map, initialized and test, which worker jobs and callers both
  // use.
  mutable std::mutex mutex;
  // Weak, so the network does not keep a listener alive; expired ones stay in the list and are
  // skipped.
  std::vector<std::weak_ptr<SecondNetworkListener>> listeners;
  std::map<std::string, bool> ready;  // placement -> a video is ready
  bool initialized = false;
  bool test = false;
  bool showing = false;  // main thread only

  template <typename Fn>
  void notify(Fn&& fn) {  // worker thread
    // The list is copied under the lock and the listeners are called without it. Otherwise a
    // listener that calls isReady() or addListener() from its handler would wait for a mutex its
    // own thread holds.
    std::vector<std::weak_ptr<SecondNetworkListener>> copy;
    {
      std::lock_guard lock(mutex);
      copy = listeners;
    }
    for (auto& w : copy)
      if (auto l = w.lock()) fn(*l);
  }
};

namespace {
// Makes one attempt to fill a placement. A failure reports an error and schedules the next attempt
// after refillSeconds, so the tries go on until one fills or the network is destroyed. After a
// fill nothing more is scheduled until the video has been shown.
void scheduleFill(const std::shared_ptr<LocalContext>& ctx,
                  const std::shared_ptr<LocalSecondNetwork::State>& st, std::string placement,
                  double delay) {
  ctx->worker->post(delay, [ctx, st, placement] {
    if (!st->alive) return;
    bool test;
    {
      std::lock_guard lock(st->mutex);
      test = st->test;
    }
    std::string message;
    if (!ctx->decide(placement, test, message)) {
      st->notify([&](SecondNetworkListener& l) {
        l.onError(fmt::format("{} (placement \"{}\")", message, placement));
      });
      scheduleFill(ctx, st, placement, ctx->settings.refillSeconds);
      return;
    }
    {
      std::lock_guard lock(st->mutex);
      // Marked ready, and the lock released, before onReady is sent, so a listener can check or
      // show the placement from its handler.
      st->ready[placement] = true;
    }
    st->notify([&](SecondNetworkListener& l) { l.onReady(placement); });
  });
}
}  // namespace

LocalSecondNetwork::LocalSecondNetwork(std::shared_ptr<LocalContext> context)
    : context_(std::move(context)), state_(std::make_shared<State>()) {}

LocalSecondNetwork::~LocalSecondNetwork() {
  // Jobs still waiting hold the state themselves, so it stays valid for them; the flag makes them
  // return without raising events or scheduling more.
  state_->alive = false;
}

void LocalSecondNetwork::addListener(std::shared_ptr<SecondNetworkListener> listener) {
  if (!listener) return;
  std::lock_guard lock(state_->mutex);
  // Duplicates are not filtered: a listener added twice hears each event twice.
  state_->listeners.push_back(listener);
}

// Once the network has started, later calls do nothing. A call that ends without an identifier
// does not count as a start, so it can be repeated with a proper one; its error arrives after the
// usual latency.
void LocalSecondNetwork::initialize(const std::string& gameId, bool testMode) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->initialized) return;
  }
  std::string id = gameId.empty() && testMode ? std::string(kTestGameId) : gameId;
  if (id.empty()) {
    log::info(
        "Ad network: the second network has no game identifier and does not start (set "
        "--ads-game-id or use --ads-test)");
    context_->worker->post(context_->settings.latency, [st = state_] {
      if (!st->alive) return;
      st->notify([](SecondNetworkListener& l) {
        l.onError("Game ID is not set; the network did not start");
      });
    });
    return;
  }
  gameId_ = id;
  {
    std::lock_guard lock(state_->mutex);
    state_->initialized = true;
    state_->test = testMode;
    state_->ready[context_->settings.videoPlacement] = false;
    state_->ready[context_->settings.rewardedVideoPlacement] = false;
  }
  log::info("Ad network: second network started{}", testMode ? " in test mode" : "");
  scheduleFill(context_, state_, context_->settings.videoPlacement, context_->settings.latency);
  // If both placements share a name they also share one ready entry, and a second fill job would
  // only repeat the first one's events.
  if (context_->settings.rewardedVideoPlacement != context_->settings.videoPlacement)
    scheduleFill(context_, state_, context_->settings.rewardedVideoPlacement,
                 context_->settings.latency);
}

bool LocalSecondNetwork::initialized() const {
  std::lock_guard lock(state_->mutex);
  return state_->initialized;
}

bool LocalSecondNetwork::testMode() const {
  std::lock_guard lock(state_->mutex);
  return state_->test;
}

// Answers for the video placement only; a ready rewarded video does not make this true.
bool LocalSecondNetwork::isReady() const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->ready.find(context_->settings.videoPlacement);
  return state_->initialized && it != state_->ready.end() && it->second;
}

void LocalSecondNetwork::show(const std::string& placementId) {
  bool ok, test;
  {
    std::lock_guard lock(state_->mutex);
    auto it = state_->ready.find(placementId);
    // The test and the use of the ready video happen under one lock, so one fill cannot serve two
    // shows. An unknown placement counts as not ready.
    ok = state_->initialized && !state_->showing && it != state_->ready.end() && it->second;
    if (ok) it->second = false;
    test = state_->test;
  }
  if (!ok) {
    // A refused show still ends with onFinish, as Failed, so a caller waiting for the end of the
    // video gets an answer.
    context_->worker->post(0, [st = state_, placementId] {
      if (!st->alive) return;
      st->notify([&](SecondNetworkListener& l) {
        l.onError(fmt::format("Placement \"{}\" is not ready", placementId));
        l.onFinish(placementId, ShowResult::Failed);
      });
    });
    return;
  }
  state_->showing = true;
  // The placement name alone decides this: it picks the length of the video and is passed on to
  // the overlay as the last argument.
  const bool rewarded = placementId == context_->settings.rewardedVideoPlacement;
  const float duration =
      rewarded ? context_->settings.rewardedSeconds : context_->settings.interstitialSeconds;
  context_->overlay->showFullScreen(
      AdViewKind::Video, "second", placementId, duration, test,
      [ctx = context_, st = state_, placementId](bool completed) {
        st->showing = false;
        ctx->worker->post(0, [st, placementId, completed] {
          if (!st->alive) return;
          st->notify([&](SecondNetworkListener& l) {
            l.onFinish(placementId, completed ? ShowResult::Finished : ShowResult::Skipped);
          });
        });
        // The refill starts when the video ends, not when it starts, so the placement stays not
        // ready for the whole showing and at least the latency after it.
        scheduleFill(ctx, st, placementId, ctx->settings.latency);
      },
      rewarded);
  context_->worker->post(0, [st = state_, placementId] {
    if (!st->alive) return;
    st->notify([&](SecondNetworkListener& l) { l.onStart(placementId); });
  });
}

}  // namespace engine::adsdk
