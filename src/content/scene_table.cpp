/*
 * Gathers scene builders from the content parts into one map, then registers the scenes with the
 * engine in kBuildOrder's sequence, so the map's own sorting has no effect and a builder whose
 * name is not in that list is dropped.
 */
#include "content/scene_table.h"

#include "engine/core/engine.h"
#include "particles/CurlParticleSystem.h"

namespace content {

void installScenes(engine::Engine& engine) {
  SceneBuilders builders;
  registerFrontendScenes(builders);
  registerMissionScenes(builders);
  registerSpawnerScenes(builders);
  registerCurlNoiseDemoScene(builders);
  registerRpgScenes(builders);
  // The particle registry's default effect (a registry made on demand clones it).
  CurlNoiseParticleSystem::registerDefaultTemplate(engine.resources());
  for (const char* name : kBuildOrder) {
    auto it = builders.find(name);
    if (it != builders.end()) {
      engine.scenes().registerScene(name, it->second);
      continue;
    }
    // Runs when the scene is built, not during this set-up.
    engine.scenes().registerScene(name, [n = std::string(name)] {
      engine::log::error("Scene \"{}\" has no content in this build", n);
      engine::createObject(n);
    });
  }
}

}  // namespace content
