// Scenes: a registry of builders in build order, loaded by name or build index.
//
// A synchronous load takes effect at the end of the current frame; an asynchronous one at the
// end of the next frame, without the caller waiting. Loading destroys every root object that
// is not marked to survive loads, then builds the new scene; its behaviours get their creation
// calls once every object of it exists. An unknown name or index is logged and changes nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Progress of an asynchronous load. isDone turns true once the new scene is in place.
struct AsyncLoad {
  std::string sceneName;
  bool isDone = false;
  bool failed = false;
  float progress = 0.0f;  // 0 until the switch, then 1
};

class SceneManager {
 public:
  using Builder = std::function<void()>;

  // Appends a scene to the build order. Registering a name again replaces its builder.
  void registerScene(std::string name, Builder build);
  void clearRegistry();
  int sceneCount() const { return int(scenes_.size()); }
  // Name at a build index ("" when out of range); build index of a name (-1 when unknown).
  const std::string& sceneName(int buildIndex) const;
  int buildIndexOf(std::string_view name) const;

  // Returns false (and logs) for unknown scenes.
  bool load(std::string_view name);
  bool load(int buildIndex);
  std::shared_ptr<AsyncLoad> loadAsync(std::string_view name);
  std::shared_ptr<AsyncLoad> loadAsync(int buildIndex);

  // The scene in place now ("" before the first load) and its build index (-1 before).
  const std::string& activeSceneName() const { return activeName_; }
  int activeSceneIndex() const { return activeIndex_; }
  // How many loads have completed.
  int loadCount() const { return loads_; }
  bool switchPending() const { return pending_ >= 0; }

 private:
  friend class Engine;
  struct Entry {
    std::string name;
    Builder build;
  };
  std::vector<Entry> scenes_;
  std::string activeName_;
  int activeIndex_ = -1;
  int loads_ = 0;
  int pending_ = -1;          // build index of the pending switch
  int64_t pendingFrame_ = 0;  // first frame whose end may carry it out
  std::shared_ptr<AsyncLoad> pendingAsync_;
  static const std::string kEmpty;
};

}  // namespace engine
