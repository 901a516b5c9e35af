// Scripted events in the kit alone: dialogue pages on a plain panel, teleport steps, and saved
// games (scene, position, event variables).
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/gui/gui.h"
#include "engine/kits/rpg/rpg.h"
#include "engine/physics/physics.h"

namespace engine::rpg {
namespace {

// Runs scripted events and saved games on a bare engine with only physics and gui installed. The
// flags and event variables in EventState are static, so they outlive each test's engine; the
// fixture clears them both before and after a test, or a value left by one would leak into the
// next. Event tests add their steps and an activator to one object, run a frame, then start the
// event and check EventState.
class KitEvents : public testing::Test {
 protected:
  KitEvents() {
    physics::install(engine);
    gui::install(engine);
    EventState::releaseFlags();
    EventState::eventVar.fill(0);
    EventState::onLoadGame = false;
  }
  ~KitEvents() override {
    EventState::releaseFlags();
    EventState::eventVar.fill(0);
    EventState::onLoadGame = false;
  }
  Engine engine;
};

TEST_F(KitEvents, DialoguePagesOnAPlainPanelThenTheNextStep) {
  auto* panel = createObject("Panel")->addComponent<DialoguePanel>();
  Object* npc = createObject("Keeper");
  auto* d = npc->addComponent<DialogueStep>();
  d->speaker = "Keeper";
  d->pages = {{"The bridge", "is down."}, {"", "Pull the lever."}};
  auto* set = npc->addComponent<SetVariableStep>();
  // The dialogue step keeps its default order, so this one waits for it: eventVar[3] stays 0 until
  // the last page is closed.
  set->order = 1;
  set->eventId = 3;
  auto* a = npc->addComponent<EventActivator>();
  engine.frame(0.016f);
  ASSERT_TRUE(a->KeyActivate());
  EXPECT_TRUE(EventState::freezeAll);
  EXPECT_EQ(panel->summary(), "Keeper: The bridge\nis down.");
  engine.app().setScreenSize(1280, 720);
  engine.frame(0.016f);
  bool drewName = false;
  for (const auto& r : gui::records()) drewName |= r.text == "Keeper";
  EXPECT_TRUE(drewName);
  // Each call ends one page. The first turns to page two, whose empty first line adds no line
  // break; the second hides the panel and runs the next step at once, with no frame between.
  d->finishDialogue();
  EXPECT_EQ(panel->text, "Pull the lever.");
  EXPECT_EQ(EventState::eventVar[3], 0);
  d->finishDialogue();
  EXPECT_EQ(EventState::eventVar[3], 1);
  EXPECT_FALSE(panel->visible);
  EXPECT_FALSE(EventState::freezeAll);
  EXPECT_FALSE(a->running());
}

// The game is held while someone speaks, not while the event's later steps (a walk, a wait) run.
TEST_F(KitEvents, TheGameGoesOnOnceTheDialogueCloses) {
  createObject("Panel")->addComponent<DialoguePanel>();
  Object* npc = createObject("Ranger");
  auto* d = npc->addComponent<DialogueStep>();
  d->pages = {{"Wait here."}};
  auto* w = npc->addComponent<WaitStep>();
  w->order = 1;
  // Far longer than the 0.016 s frame below, so the event is still waiting when the flags are
  // checked.
  w->seconds = 5;
  auto* a = npc->addComponent<EventActivator>();
  engine.frame(0.016f);
  ASSERT_TRUE(a->KeyActivate());
  EXPECT_TRUE(EventState::freezeAll);
  d->finishDialogue();
  engine.frame(0.016f);
  EXPECT_TRUE(a->running());
  EXPECT_FALSE(EventState::freezeAll);
}

TEST_F(KitEvents, ATeleportStepToAnUnknownSceneLetsTheEventGoOn) {
  engine.scenes().registerScene("Here", [] {});
  engine.loadSceneNow("Here");
  Object* o = createObject("Stone");
  o->addComponent<TeleportStep>()->scene = "Nowhere";
  auto* set = o->addComponent<SetVariableStep>();
  set->order = 1;
  auto* a = o->addComponent<EventActivator>();
  engine.frame(0.016f);
  a->Activate();
  // eventId was left at its default, so the step sets variable 1.
  EXPECT_EQ(EventState::eventVar[1], 1);
  EXPECT_FALSE(engine.scenes().switchPending());
}

TEST_F(KitEvents, SavedGamesComeBackWithTheirSceneAndVariables) {
  engine.scenes().registerScene("Camp", [] {});
  engine.scenes().registerScene("Valley", [] {});
  engine.loadSceneNow("Camp");
  EXPECT_FALSE(loadGame()) << "nothing saved";
  EventState::eventVar[5] = 9;
  ASSERT_TRUE(saveGame(engine.store(), "Valley", {1, 2, 3}));
  EXPECT_FALSE(saveGame(engine.store(), "Valley", {NAN, 0, 0}));
  // Wiped so that the 9 checked below can only come from the store.
  EventState::eventVar[5] = 0;
  EventState::freezeAll = true;
  ASSERT_TRUE(loadGame());
  EXPECT_EQ(EventState::eventVar[5], 9);
  EXPECT_TRUE(EventState::onLoadGame);
  EXPECT_FALSE(EventState::freezeAll);
  engine.frame(0.016f);
  EXPECT_EQ(engine.scenes().activeSceneName(), "Valley");
  // Only the scene name is replaced, with one never registered; that alone makes the load fail.
  engine.store().setString("SavedScene", "Gone");
  EXPECT_FALSE(loadGame()) << "a saved scene that no longer exists";
}

}  // namespace
}  // namespace engine::rpg
