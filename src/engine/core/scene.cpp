/*
 * Keeps the scene builders in build order and records which scene to switch to. The name overloads
 * resolve to an index and pass it on; the index overloads store the request with the earliest
 * frame whose end may carry it out. No builder runs in these methods, so a caller's scene stays in
 * place when they return. There is one pending slot, so a later valid request replaces an earlier
 * one.
 */
#include "engine/core/scene.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {

const std::string SceneManager::kEmpty;

void SceneManager::registerScene(std::string name, Builder build) {
  for (auto& e : scenes_)
    if (e.name == name) {
      // Replaced in place, so the scene keeps its build index and the others do not shift.
      e.build = std::move(build);
      return;
    }
  scenes_.push_back({std::move(name), std::move(build)});
}

void SceneManager::clearRegistry() {
  scenes_.clear();
}

// Returns a reference into the registry, which registering a new scene or clearing can invalidate;
// copy the name to keep it.
const std::string& SceneManager::sceneName(int buildIndex) const {
  if (buildIndex < 0 || buildIndex >= int(scenes_.size())) return kEmpty;
  return scenes_[size_t(buildIndex)].name;
}

int SceneManager::buildIndexOf(std::string_view name) const {
  for (size_t i = 0; i < scenes_.size(); ++i)
    if (scenes_[i].name == name) return int(i);
  return -1;
}

namespace {
int64_t currentFrame() {
  return Engine::current() ? Engine::current()->time().frameCount : 0;
}
}  // namespace

bool SceneManager::load(std::string_view name) {
  int index = buildIndexOf(name);
  if (index < 0) {
    log::error("Scene \"{}\" is not in the build", name);
    return false;
  }
  return load(index);
}

bool SceneManager::load(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= sceneCount()) {
    log::error("No scene at build index {}", buildIndex);
    return false;
  }
  pending_ = buildIndex;
  pendingFrame_ = currentFrame();
  // Detaches any earlier asynchronous operation, so that it is not taken for the progress of this
  // load.
  pendingAsync_.reset();
  return true;
}

std::shared_ptr<AsyncLoad> SceneManager::loadAsync(std::string_view name) {
  int index = buildIndexOf(name);
  if (index < 0) {
    log::error("Scene \"{}\" is not in the build", name);
    auto failed = std::make_shared<AsyncLoad>();
    failed->sceneName = std::string(name);
    failed->failed = failed->isDone = true;
    return failed;
  }
  return loadAsync(index);
}

std::shared_ptr<AsyncLoad> SceneManager::loadAsync(int buildIndex) {
  auto op = std::make_shared<AsyncLoad>();
  // Works before the range check because sceneName gives an empty name for a bad index.
  op->sceneName = sceneName(buildIndex);
  if (buildIndex < 0 || buildIndex >= sceneCount()) {
    log::error("No scene at build index {}", buildIndex);
    op->failed = op->isDone = true;
    return op;
  }
  pending_ = buildIndex;
  // One frame later than a synchronous load: requested in frame 10, it may switch at the end of
  // frame 11.
  pendingFrame_ = currentFrame() + 1;
  pendingAsync_ = op;
  op->progress = 0.9f;
  return op;
}

}  // namespace engine
