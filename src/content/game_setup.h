// The game's set-up: the one place that installs the engine's modules and the game's scenes, as
// the executable runs them. The executable, the scenario and front-end test harnesses and the
// benchmarks all set up through here, so they play the game that ships; one that leaves a
// module out names it.
//
//   content::addGameSetup(runner);                       // the executable
//   content::addGameSetup(runner, {.without = {content::Module::Render}});  // a test, no drawing
//   content::installGame(engine, {.without = {content::Module::Store}});    // in-process
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "engine/adsdk/settings.h"

namespace engine {
class Application;
class Engine;
namespace runner {
class Runner;
}
}  // namespace engine

namespace content {

// The game's names: the executable's (command line, --version) and the window's title.
inline constexpr const char* kProgramName = "dinohunt";
inline constexpr const char* kProgramDescription =
    "Dino Hunt: a first-person dinosaur-hunting game";
inline constexpr const char* kGameTitle = "Dino Hunt";
// The name of the game's folders: players' saved progress is in the per-user data folder of this
// name and the install puts the game's files under share/<this> (cmake/Install.cmake), so it
// never changes. The package identifier is the menu entry's and the store's.
inline constexpr const char* kFolderName = "dinohunt";
inline constexpr const char* kPackageId = "com.dinohunt.game";

// The modules, in the order they are installed.
enum class Module {
  Store,    // the durable key-value store (left out: the engine's store in memory)
  Render,   // drawing (OpenGL ES; offscreen when headless)
  Gui,      // the immediate-mode GUI
  Ui,       // the retained widgets
  Audio,    // sound (silent when headless)
  Anim,     // animation
  Physics,  // rigid bodies, colliders, queries
  Nav,      // navigation meshes and agents (the dinosaurs walk over them)
  Ads,      // the ad services and their drawing over the game
  Scenes,   // the game's scenes in build order
};
const char* moduleName(Module m);

struct GameSetup {
  // No window: silent sound, and each scene's navigation mesh started as the scene loads and
  // taken at its second frame, whatever the machine's speed (so runs repeat exactly).
  bool headless = true;
  // The store's folder (empty: the engine's persistent data folder).
  std::filesystem::path dataDir;
  engine::adsdk::AdSettings ads;
  // Modules this caller leaves out, by name.
  std::vector<Module> without;
  // Runs once the store is in place, before anything else is installed (stored values as
  // earlier runs would have left them).
  std::function<void(engine::Engine&)> storeReady;

  bool has(Module m) const;
};

// Gives the application the game's title, folder name and package identifier.
void nameApplication(engine::Application& app);

// Installs the modules of `setup` into `engine`, named first (nameApplication, so the data
// folder is the game's), with the stored switch that mutes the first-person kit's effects. False
// when one could not be installed (logged).
bool installGame(engine::Engine& engine, const GameSetup& setup);

// The executable's set-up on a runner: the game's program name, the ad options and "--level N"
// on its command line, and a set-up step that installs the game from the parsed options
// (headless, --data-dir or the persistent data folder, the ad settings). `setup` gives what the
// command line does not: modules left out, the storeReady step; its headless, dataDir and ads
// are taken from the command line.
void addGameSetup(engine::runner::Runner& runner, GameSetup setup = {});

}  // namespace content
