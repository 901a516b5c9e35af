// The game's one set-up: every module the executable runs, or all but those a caller names; and
// the gameplay scene as the tests play it, with the dinosaurs walking over the navigation mesh
// from the first frame.
#include "scenario.h"

#include <fmt/format.h>

#include <cstdlib>
#include <optional>

#include "content/scene_table.h"
#include "engine/adsdk/ad_services.h"
#include "engine/anim/animation.h"
#include "engine/audio/audio.h"
#include "engine/gui/gui.h"
#include "engine/kits/fps/effects.h"
#include "engine/kits/fps/fps.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/render/render_system.h"
#include "engine/store/sqlite_store.h"
#include "engine/ui/ui.h"

namespace {

using content::Module;

bool installed(engine::Engine& e, Module m) {
  switch (m) {
    case Module::Store:
      return dynamic_cast<engine::storage::SqliteStore*>(&e.store()) != nullptr;
    case Module::Render:
      return e.subsystem<engine::render::RenderSystem>() != nullptr;
    case Module::Gui:
      return e.subsystem<engine::gui::GuiSystem>() != nullptr;
    case Module::Ui:
      return e.subsystem<engine::ui::UiSystem>() != nullptr;
    case Module::Audio:
      return e.subsystem<engine::audio::AudioSystem>() != nullptr;
    case Module::Anim:
      return e.subsystem<engine::anim::AnimationSystem>() != nullptr;
    case Module::Physics:
      return e.subsystem<engine::physics::PhysicsWorld>() != nullptr;
    case Module::Nav:
      return e.subsystem<engine::nav::NavSystem>() != nullptr;
    case Module::Ads:
      return e.subsystem<engine::adsdk::AdServices>() != nullptr;
    case Module::Scenes:
      return e.scenes().sceneCount() == int(std::size(content::kBuildOrder));
  }
  return false;
}

constexpr Module kAll[] = {Module::Store, Module::Render, Module::Gui,     Module::Ui,
                           Module::Audio, Module::Anim,   Module::Physics, Module::Nav,
                           Module::Ads,   Module::Scenes};

TEST(GameSetup, InstallsEveryModuleButThoseNamedAndSaysWhichAreLeftOut) {
  const std::vector<std::vector<Module>> cases = {
      {}, {Module::Render}, {Module::Store, Module::Render}, {Module::Nav, Module::Ads}};
  for (const auto& without : cases) {
    scenario::Session dir;  // a data folder of its own
    engine::Engine e;
    engine::LogCapture log;
    content::GameSetup setup;
    setup.dataDir = dir.dir();
    setup.without = without;
    ASSERT_TRUE(content::installGame(e, setup));
    for (Module m : kAll) {
      const bool left = std::find(without.begin(), without.end(), m) != without.end();
      EXPECT_EQ(installed(e, m), !left) << content::moduleName(m);
      EXPECT_EQ(log.text().find(fmt::format("Set-up: without {}", content::moduleName(m))) !=
                    std::string::npos,
                left)
          << content::moduleName(m);
    }
    if (auto* nav = e.subsystem<engine::nav::NavSystem>()) {
      EXPECT_TRUE(nav->settings().foreground) << "headless: meshes taken at a fixed step";
    }
    // The engine knows the game's names only from here; players see the same title and the
    // same stored switch mutes the kit's effects.
    EXPECT_EQ(e.app().title, "Dino Hunt");
    EXPECT_EQ(engine::fps::muteKey(), "MusicHandler");
  }
}

// An environment variable set (or unset) for one scope, then put back.
class EnvVar {
 public:
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
  }
  ~EnvVar() { set(old_); }

 private:
  void set(const std::optional<std::string>& v) {
    if (v)
      ::setenv(name_, v->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  const char* name_;
  std::optional<std::string> old_;
};

// Players' saved progress and the installed files are where earlier versions put them: the
// game names the engine's folders; an engine without a name has none of its own (no folder a
// program could share by mistake; its store keeps settings in memory and says so).
TEST(GameSetup, TheGamesFoldersAreWhereTheyHaveAlwaysBeen) {
  const std::string tmp = (std::filesystem::temp_directory_path() / "dinohunt").string();
  struct Case {
    std::optional<std::string> xdg, home;
    std::string expected;
  };
  const Case cases[] = {
      {"/x/data", "/home/p", "/x/data/dinohunt"},
      {std::nullopt, "/home/p", "/home/p/.local/share/dinohunt"},
      {"", "/home/p", "/home/p/.local/share/dinohunt"},
      {"rel/data", "/home/p", "/home/p/.local/share/dinohunt"},  // only an absolute one counts
      {"/x/data", std::nullopt, "/x/data/dinohunt"},
      {std::nullopt, std::nullopt, tmp},
      {std::nullopt, "", tmp},
  };
  for (const auto& c : cases) {
    EnvVar xdg("XDG_DATA_HOME", c.xdg), home("HOME", c.home);
    const std::string where = fmt::format("XDG_DATA_HOME={} HOME={}", c.xdg.value_or("(unset)"),
                                          c.home.value_or("(unset)"));
    engine::Engine game, unnamed;
    content::nameApplication(game.app());
    EXPECT_EQ(game.app().persistentDataPath().string(), c.expected) << where;
    EXPECT_TRUE(unnamed.app().persistentDataPath().empty()) << where;
    // A folder given on the command line wins, named or not.
    game.app().setPersistentDataPath("/given");
    EXPECT_EQ(game.app().persistentDataPath().string(), "/given") << where;
  }
  engine::Engine game, unnamed;
  content::nameApplication(game.app());
  EXPECT_EQ(game.app().installedFolder(),
            engine::Application::executableDir().parent_path() / "share" / "dinohunt");
  EXPECT_EQ(game.app().packageId, "com.dinohunt.game");
  EXPECT_TRUE(unnamed.app().installedFolder().empty());
  EXPECT_TRUE(unnamed.app().packageId.empty());
}

// The executable's run names the engine before its store opens: without --data-dir the
// settings are in the game's data folder.
TEST(GameSetup, ARunWithoutADataFolderStoresInTheGamesFolder) {
  scenario::Session dir;
  EnvVar xdg("XDG_DATA_HOME", dir.dir().string());
  std::ostringstream out, err;
  engine::runner::Runner runner(out, err);
  content::addGameSetup(runner, {.without = {Module::Render}});
  const char* argv[] = {"dinohunt", "--headless", "--frames", "2", "--ads", "off"};
  ASSERT_EQ(runner.main(int(std::size(argv)), argv), 0) << err.str();
  EXPECT_TRUE(
      std::filesystem::exists(dir.dir() / "dinohunt" / engine::storage::SqliteStore::kFileName));
}

// The tests play the navigation the executable has: the mesh is on its way at the first frame
// (which does not wait for it) and in use from the second, the raptors that notice the player
// come over it, and two runs play out the same.
TEST(GameSetup, TheMissionIsPlayedOverTheNavigationMeshFromItsSecondFrame) {
  std::vector<std::string> seen[2];
  for (auto& positions : seen) {
    scenario::Session s;
    bool onItsWay = false, readyAtSecond = false;
    int chasing = 0, overMesh = 0;
    scenario::Result r = s.play(
        "@3s quit\n", {"--level", "1"},
        {{0,
          [&](engine::Engine& e) {
            auto* nav = e.subsystem<engine::nav::NavSystem>();
            onItsWay = nav && nav->building() && !nav->ready();
          }},
         {2,
          [&](engine::Engine& e) {
            auto* nav = e.subsystem<engine::nav::NavSystem>();
            readyAtSecond = nav && nav->ready() && !nav->building();
          }},
         {30,  // into the valley, where the raptors notice the player
          [](engine::Engine&) {
            engine::findObject("Player")->transform().setPosition({0, 30, -115});
          }},
         {scenario::at(2.9),
          [&](engine::Engine& e) {
            for (auto* c : e.findAllOfType<engine::fps::Creature>()) {
              const engine::Vec3 p = c->transform().position();
              positions.push_back(fmt::format("{} {:.4f} {:.4f}", c->object().name(), p.x, p.z));
              if (c->state() != engine::fps::Creature::State::Chase) continue;
              ++chasing;
              auto* m = dynamic_cast<engine::fps::NavMover*>(&c->mover());
              overMesh += m && m->usingNav();
            }
          }}},
        10);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(onItsWay);
    EXPECT_TRUE(readyAtSecond);
    EXPECT_GT(chasing, 0);
    EXPECT_EQ(overMesh, chasing);
  }
  EXPECT_EQ(seen[0], seen[1]);
}

}  // namespace
