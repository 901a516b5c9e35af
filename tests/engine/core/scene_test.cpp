/*
 * Checks how scenes are switched, which objects outlive a switch, and what the engine's text dump
 * shows. The fixture registers three scenes, each building one root with a Spy on it, and enters
 * Boot at once without waiting for a frame. Tests then ask for a load, step frames and look at the
 * active scene, the objects found by name, and the Spy journal or the log.
 */
#include <gtest/gtest.h>

#include "spy.h"

using namespace engine;
using enginetest::journal;
using enginetest::Spy;
using enginetest::TestEngine;

namespace {

struct SceneFixture : ::testing::Test {
  TestEngine t;
  // Bound to the engine inside t, so t has to be declared first.
  SceneManager& scenes = t.engine.scenes();
  void SetUp() override {
    // The order of registration gives the build indices: Boot 0, Menu 1, Main 2.
    for (const char* name : {"Boot", "Menu", "Main"}) {
      scenes.registerScene(name, [n = std::string(name)] {
        Object* root = createObject(n + "Root");
        // The id is set after addComponent returns, yet the journal must read "Menu:create" and
        // not "?:create", so onCreate has to run later than addComponent during a load.
        root->addComponent<Spy>()->id = n;
      });
    }
    ASSERT_TRUE(t.engine.loadSceneNow("Boot"));
    journal().clear();
  }
};

TEST_F(SceneFixture, SynchronousLoadSwitchesAtTheEndOfTheFrame) {
  EXPECT_EQ(scenes.activeSceneName(), "Boot");
  EXPECT_EQ(scenes.activeSceneIndex(), 0);
  // Lets Boot's start call pass, so the journal below holds only the frame of the switch.
  t.frames(1);
  journal().clear();
  ASSERT_TRUE(scenes.load("Menu"));
  EXPECT_NE(findObject("BootRoot"), nullptr);  // still there during this frame
  t.frames(1);
  EXPECT_EQ(scenes.activeSceneName(), "Menu");
  EXPECT_EQ(findObject("BootRoot"), nullptr);
  EXPECT_NE(findObject("MenuRoot"), nullptr);
  // The old scene still gets its full update before it is torn down, and the new one is built
  // after that. Menu's start is absent because it waits for a later frame.
  EXPECT_EQ(journal().joined(),
            "Boot:update Boot:late Boot:disable Boot:destroy Menu:create Menu:enable");
  ASSERT_TRUE(scenes.load(2));
  t.frames(1);
  EXPECT_EQ(scenes.activeSceneName(), "Main");
}

TEST_F(SceneFixture, AsynchronousLoadSwitchesAtTheEndOfALaterFrame) {
  auto op = scenes.loadAsync("Menu");
  ASSERT_TRUE(op);
  EXPECT_FALSE(op->isDone);
  t.frames(1);
  EXPECT_EQ(scenes.activeSceneName(), "Boot");
  EXPECT_FALSE(op->isDone);
  t.frames(1);
  EXPECT_EQ(scenes.activeSceneName(), "Menu");
  EXPECT_TRUE(op->isDone);
  EXPECT_FLOAT_EQ(op->progress, 1.0f);
}

TEST_F(SceneFixture, SurvivingRootsStayAndChildrenCannotSurviveAlone) {
  LogCapture log;
  Object* keeper = createObject("Keeper");
  Object* child = createObject("Child", keeper);
  Object* loose = createObject("Loose", findObject("BootRoot"));
  dontDestroyOnLoad(keeper);
  dontDestroyOnLoad(loose);
  EXPECT_TRUE(log.contains("not a root object"));
  // A Ref turns empty when its object is destroyed, so survival can be tested without touching a
  // dead pointer.
  Ref<Object> rk(keeper), rc(child), rl(loose);
  scenes.load("Menu");
  t.frames(1);
  scenes.load("Main");
  t.frames(1);
  EXPECT_TRUE(rk);
  EXPECT_TRUE(rc);
  EXPECT_FALSE(rl);
  EXPECT_EQ(findObject("Child"), child);
  std::string dump = t.engine.dumpText();
  EXPECT_NE(dump.find("kept across loads\nKeeper tag=Untagged layer=0 active=1\n  Child"),
            std::string::npos)
      << dump;
}

TEST_F(SceneFixture, UnknownScenesAreLoggedAndChangeNothing) {
  LogCapture log;
  EXPECT_FALSE(scenes.load("Nowhere"));
  EXPECT_FALSE(scenes.load(7));
  auto op = scenes.loadAsync("Nowhere");
  // A failed load still hands back an operation, already done, so a caller that polls isDone does
  // not wait forever.
  EXPECT_TRUE(op->failed);
  EXPECT_TRUE(op->isDone);
  t.frames(2);
  EXPECT_EQ(scenes.activeSceneName(), "Boot");
  // One line each from load and loadAsync.
  EXPECT_EQ(log.count("Scene \"Nowhere\" is not in the build"), 2);
  EXPECT_EQ(log.count("No scene at build index 7"), 1);
  EXPECT_EQ(scenes.buildIndexOf("Main"), 2);
  EXPECT_EQ(scenes.sceneName(9), "");
}

TEST_F(SceneFixture, TemplatesByNameAndUnknownNames) {
  LogCapture log;
  t.engine.resources().addTemplate("Egg", [](Object& root) { root.setTag("Enemy"); });
  Object* e = instantiate("Egg", {0, 1, 0}, Quat::identity());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->tag(), "Enemy");
  EXPECT_EQ(instantiate("Nope", {}, Quat::identity()), nullptr);
  EXPECT_TRUE(log.contains("no template named \"Nope\""));
  EXPECT_EQ(instantiate(TemplateRef{}, {}, Quat::identity()), nullptr);
}

TEST_F(SceneFixture, DumpShowsTheTreeInAStableFormat) {
  Object* hud = createObject("Hud");
  hud->setLayer(5);
  Object* clock = createObject("Clock", hud);
  clock->setTag("Timer");
  clock->setActive(false);
  clock->addComponent<Spy>()->id = "clock";
  // Compared whole, so any change of format fails here. Children and components indent by two
  // spaces a level, layers are not inherited (Clock stays on 0 under Hud's 5), and an inactive
  // object's component still counts as enabled.
  EXPECT_EQ(t.engine.dumpText(),
            "scene Boot build=0\n"
            "BootRoot tag=Untagged layer=0 active=1\n"
            "  + Spy enabled=1 | id=Boot\n"
            "Hud tag=Untagged layer=5 active=1\n"
            "  Clock tag=Timer layer=0 active=0\n"
            "    + Spy enabled=1 | id=clock\n");
}

}  // namespace
