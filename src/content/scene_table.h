// The game's scenes in build order, and the set-up step that registers them.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace engine {
class Engine;
}

namespace content {

using SceneBuilder = std::function<void()>;
using SceneBuilders = std::map<std::string, SceneBuilder>;

// Build order. The consent panel's scene comes first: continuing moves to the next scene in
// this order (the splash). The panel flow's splash leads to "MainMenu".
inline constexpr const char* kBuildOrder[] = {
    "Consent",     "Splash",   "Menu",          "InApp",      "LevelSelection", "Loading", "Main",
    "PanelSplash", "MainMenu", "Gun_Selection", "VireonDemo", "CurlNoiseDemo",  "Level1",  "Level2",
};

// Each part of the game's content adds the builders of its scenes by name.
void registerFrontendScenes(SceneBuilders& builders);      // frontend_scenes.cpp
void registerMissionScenes(SceneBuilders& builders);       // mission_scenes.cpp
void registerSpawnerScenes(SceneBuilders& builders);       // spawner_demo.cpp
void registerCurlNoiseDemoScene(SceneBuilders& builders);  // curlnoise_demo.cpp
void registerRpgScenes(SceneBuilders& builders);           // rpg_level.cpp

// Registers every scene of kBuildOrder with the engine. A scene whose builder is missing still
// loads (so every load stays observable and nothing crashes): it logs an error and holds one
// empty object named after it.
void installScenes(engine::Engine& engine);

}  // namespace content
