#include "engine/adsdk/ad_services.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine::adsdk {

namespace {
AdSettings sanitized(AdSettings s) {
  s.sanitize();
  return s;
}
}  // namespace

AdServices::AdServices(AdSettings settings)
    : settings_(sanitized(std::move(settings))),
      worker_(std::make_shared<AdWorker>()),
      mainThread_(std::make_shared<MainThreadQueue>()),
      overlay_(std::make_shared<AdOverlay>()) {
  auto context = std::make_shared<LocalContext>(settings_, worker_, mainThread_, overlay_);
  primary_ = std::make_unique<LocalPrimaryNetwork>(context);
  second_ = std::make_unique<LocalSecondNetwork>(context);
  if (Engine* e = Engine::current()) worker_->advanceTo(e->time().unscaledTime);
}

AdServices::~AdServices() {
  // The worker first: after this no network event can be raised.
  worker_->stop();
  // Events not yet handed over and ads still on screen go with the world (their handlers hold
  // the networks, which hold these).
  mainThread_->clear();
  overlay_->clear();
}

void AdServices::setNetworks(std::unique_ptr<PrimaryAdNetwork> primary,
                             std::unique_ptr<SecondAdNetwork> second) {
  if (primary) primary_ = std::move(primary);
  if (second) second_ = std::move(second);
}

size_t AdServices::drain() {
  return mainThread_->drain();
}

void AdServices::onInput() {
  Engine* e = Engine::current();
  if (!e) return;
  // Countdowns first: an ad that ends now has its events answered in this frame's hand-off,
  // and views that appear during the hand-off are stamped with this frame's time.
  overlay_->update(e->time().unscaledDeltaTime, e->time().unscaledTime, e->app().screenWidth(),
                   e->app().screenHeight());
  worker_->advanceTo(e->time().unscaledTime);
  if (settings_.waitForWorker) worker_->waitIdle();
  mainThread_->drain();
  const int h = e->app().screenHeight();
  for (const auto& p : e->input().presses())
    if (p.down) overlay_->pressAt(p.position.x, float(h) - p.position.y);  // input is bottom-left
  // A full-screen ad takes the pointer: from the next frame the widgets beneath ignore presses.
  bool covered = false;
  for (const auto& v : overlay_->views()) covered = covered || v.fullScreen();
  e->input().pointerCaptured = covered;
  // And the game holds still under it, as a phone's game does under an ad's own screen.
  e->app().interrupted = covered;
}

void AdServices::onGuiEnd() {
  overlay_->draw();
}

AdServices& install(Engine& engine, AdSettings settings) {
  if (auto* s = engine.subsystem<AdServices>()) return *s;
  return *engine.addSubsystem(std::make_unique<AdServices>(std::move(settings)));
}

AdServices& services() {
  Engine& engine = *Engine::current();
  if (auto* s = engine.subsystem<AdServices>()) return *s;
  // The run's set-up installs them with the command line's settings; a test or tool that did
  // not gets the defaults (and should install them itself: adding a module from inside another
  // module's hook is not safe). Information only: tests of other modules meet this routinely.
  log::info("Ad services were not installed; adding them with the default settings");
  return install(engine, AdSettings{});
}

}  // namespace engine::adsdk
