// The ad services: the engine module that owns the ad networks, their worker thread, the hand-off
// queue to the main thread and the shown-ad overlay.
//
// Each frame, in onInput (after the frame's input, before starts and updates, so handlers run
// before any behaviour's update sees the frame and may schedule delayed calls for it):
//   1. the overlay's countdowns advance by the real step (ads that run out end);
//   2. the worker's clock moves to the engine's real time; with waitForWorker the main thread
//      waits until the worker has answered everything due by then (deterministic runs);
//   3. the hand-off queue is drained: network events run their handlers, on the main thread;
//   4. a press on a close control closes its ad.
// onGuiEnd calls the overlay's draw hook: the module runs last (order 1000), so the ads are drawn
// over the 3D view, the UI and the immediate-mode GUI. Destroying the engine stops and joins the
// worker.
#pragma once

#include <memory>

#include "engine/adsdk/local_networks.h"
#include "engine/adsdk/overlay.h"
#include "engine/adsdk/primary_network.h"
#include "engine/adsdk/second_network.h"
#include "engine/adsdk/settings.h"
#include "engine/adsdk/threads.h"
#include "engine/core/subsystem.h"

namespace engine {
class Engine;
}

namespace engine::adsdk {

class AdServices : public Subsystem {
 public:
  explicit AdServices(AdSettings settings = {});
  ~AdServices() override;

  const char* name() const override { return "ads"; }
  int order() const override { return 1000; }
  void onInput() override;
  void onGuiEnd() override;

  const AdSettings& settings() const { return settings_; }
  PrimaryAdNetwork& primary() { return *primary_; }
  SecondAdNetwork& second() { return *second_; }
  // Replaces the networks (tests use scripted ones). Set before the ad manager is set up.
  void setNetworks(std::unique_ptr<PrimaryAdNetwork> primary,
                   std::unique_ptr<SecondAdNetwork> second);

  const std::shared_ptr<MainThreadQueue>& mainThread() const { return mainThread_; }
  AdWorker& worker() { return *worker_; }
  AdOverlay& overlay() { return *overlay_; }
  const AdOverlay& overlay() const { return *overlay_; }
  // Drains the hand-off queue now (as onInput does); returns how many ran.
  size_t drain();

 private:
  AdSettings settings_;
  std::shared_ptr<AdWorker> worker_;
  std::shared_ptr<MainThreadQueue> mainThread_;
  std::shared_ptr<AdOverlay> overlay_;
  std::unique_ptr<PrimaryAdNetwork> primary_;
  std::unique_ptr<SecondAdNetwork> second_;
};

// Adds the ad services to an engine (replacing nothing: the first one added stays). Returns them.
AdServices& install(Engine& engine, AdSettings settings);
// The current engine's ad services; adds them with default settings (and a log line) when there
// are none. Install them in the run's set-up: adding a module while the engine walks its modules
// (for example from a script action) is not safe.
AdServices& services();

}  // namespace engine::adsdk
