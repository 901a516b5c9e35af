// The second ad network: full-screen videos by placement name, reported to registered listeners.
//
// Threads: calls on the main thread; listener calls arrive on the network's own thread.
#pragma once

#include <memory>
#include <string>

#include "engine/adsdk/ad_types.h"

namespace engine::adsdk {

class SecondNetworkListener {
 public:
  virtual ~SecondNetworkListener() = default;
  virtual void onReady(const std::string& placementId) = 0;
  virtual void onError(const std::string& message) = 0;
  virtual void onStart(const std::string& placementId) = 0;
  virtual void onFinish(const std::string& placementId, ShowResult result) = 0;
};

class SecondAdNetwork {
 public:
  virtual ~SecondAdNetwork() = default;
  // The network keeps a weak reference: a listener that has gone is skipped.
  virtual void addListener(std::shared_ptr<SecondNetworkListener> listener) = 0;
  // Starts the network; placements fill some time later. Calls after the first are ignored.
  virtual void initialize(const std::string& gameId, bool testMode) = 0;
  // Whether the default placement has a video ready.
  virtual bool isReady() const = 0;
  // Shows a video on the placement; a placement without one ready finishes as Failed.
  virtual void show(const std::string& placementId) = 0;
};

}  // namespace engine::adsdk
