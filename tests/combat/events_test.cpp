// Scripted events: the kit's activator and steps, conditions on event variables, the
// look-and-press prompt, the mover, typed dialogue, teleporters and the climb trigger.
#include <fmt/format.h>

#include "combat/Events.h"
#include "combat/GlobalConditionC.h"
#include "engine/physics/character_controller.h"
#include "fixture.h"

using namespace engine;
using engine::rpg::DialoguePanel;
using engine::rpg::DialogueStep;
using engine::rpg::EventActivator;
using engine::rpg::EventState;

namespace {

// World clears the static flags and event variables before and after each test, so a test here may
// end with the game still frozen.
class Events : public World {
 protected:
  // The dialogue panel with its typed text.
  AnimateText* panel() {
    Object* o = createObject("DialoguePanel");
    o->addComponent<DialoguePanel>();
    auto* t = o->addComponent<AnimateText>();
    // The delay is the real time that has to gather before a character is typed. The frame lengths
    // in the typing tests are chosen against it: 0.1 s passes it in one frame, 0.02 s needs three.
    t->delay = 0.05f;
    return t;
  }
  // An NPC with a dialogue of `pages` and, after it, a step setting event variable 1.
  EventActivator* npc(std::vector<rpg::TextDialogue> pages) {
    Object* o = createObject("Keeper");
    o->setTag("TriggerEvent");
    o->addComponent<BoxCollider>()->setSize({1, 2, 1});
    auto* d = o->addComponent<DialogueStep>();
    d->speaker = "Keeper";
    d->pages = std::move(pages);
    // The dialogue keeps its default order and runs as step 0. Variable 1 turning from 0 to 1 is
    // therefore the tests' sign that the dialogue is over and the event moved on.
    o->addComponent<rpg::SetVariableStep>()->order = 1;
    return o->addComponent<EventActivator>();
  }
};

TEST_F(Events, StepsRunInOrderAndTheEventEnds) {
  TemplateRef chest = marker("Chest");
  Object* o = createObject("Shrine");
  // The steps are added in the order 2, 3, 1, so running them as added would wait first and fail
  // the checks below. currentStep() is an index into the sorted steps, not an order value: the
  // wait has order 2 but index 1.
  auto* wait = o->addComponent<rpg::WaitStep>();
  wait->order = 2;
  wait->seconds = 0.5f;
  auto* spawn = o->addComponent<rpg::SpawnStep>();
  spawn->order = 3;
  spawn->what = chest;
  auto* set = o->addComponent<rpg::SetVariableStep>();
  set->order = 1;
  set->eventId = 4;
  set->value = 7;
  auto* a = o->addComponent<EventActivator>();
  a->repeatable = false;
  frames(1);
  // The variable step finishes inside Activate() itself, and the event then halts at the wait.
  // That is why the variable can be read with no frame in between.
  ASSERT_TRUE(a->Activate());
  EXPECT_EQ(EventState::eventVar[4], 7);
  EXPECT_EQ(a->currentStep(), 1) << "waiting";
  EXPECT_EQ(count("Chest(Clone)"), 0);
  // 40 frames of 1/60 s are about 0.67 s, enough to outlast the 0.5 s wait and run the spawn step
  // after it.
  frames(40);
  EXPECT_EQ(count("Chest(Clone)"), 1);
  EXPECT_FALSE(a->running());
  EXPECT_FALSE(a->Activate()) << "not repeatable";
}

TEST_F(Events, KeyActivationIsRefusedWhileFrozenOrStopped) {
  EventActivator* a = npc({{"Hello."}});
  frames(1);
  // Each of the three refusals is tried alone: the previous cause is undone before the next is
  // set, so a refusal can't be owed to a leftover. The final count of zero shows that none of the
  // calls started the event anyway.
  EventState::freezeAll = true;
  EXPECT_FALSE(a->KeyActivate());
  EventState::freezeAll = false;
  engine.time().setTimeScale(0);
  EXPECT_FALSE(a->KeyActivate());
  engine.time().setTimeScale(1);
  a->startByKey = false;
  EXPECT_FALSE(a->KeyActivate());
  EXPECT_EQ(a->timesRun(), 0);
}

// A conditioned action: every action against a target there or not, with and without a message.
class Pinged : public Behaviour {
 public:
  int pings = 0;
  // Messages are sent by name, and this table is what turns the string "Ping" into a call. A test
  // that sends another string would not reach the counter. The table is static, so all instances
  // share it and the returned pointer stays valid.
  const OperationTable* operations() const override {
    static const auto table = OperationTable::of<Pinged>(
        {{"Ping",
          std::function<void(Pinged&, const Value&)>([](Pinged& p, const Value&) { ++p.pings; })}});
    return &table;
  }
};

TEST_F(Events, ConditionActionTable) {
  TemplateRef gem =
      engine.resources().addTemplate("Gem", [](Object& r) { r.addComponent<Pinged>(); });
  // The first three fields set up the condition and the rest are expected results. With target
  // false, neither the object nor the template is given, so even Spawn has nothing to make. pings
  // adds up those of the target and of the spawned clone.
  struct Case {
    EvAction action;
    bool message, target;
    int spawned, pings;
    bool targetActive, targetGone;
  };
  // In the first row the message goes to the new clone, not to the target: one spawn, one ping,
  // target still inactive. In the row for None with both, the target is pinged although it is
  // inactive and stays so. A deleted target counts as zero pings because its counter goes with it.
  const Case cases[] = {
      {EvAction::Spawn, true, true, 1, 1, false, false},
      {EvAction::Spawn, false, true, 1, 0, false, false},
      {EvAction::Spawn, true, false, 0, 0, false, false},
      {EvAction::Enable, true, true, 0, 1, true, false},
      {EvAction::Enable, false, true, 0, 0, true, false},
      {EvAction::Enable, true, false, 0, 0, false, false},
      {EvAction::Delete, true, true, 0, 0, false, true},
      {EvAction::Delete, false, false, 0, 0, false, false},
      {EvAction::None, true, true, 0, 1, false, false},
      {EvAction::None, false, true, 0, 0, false, false},
      {EvAction::None, true, false, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("action {} message {} target {}", int(c.action), c.message, c.target));
    EventState::eventVar[1] = 0;
    Object* t = createObject("Target");
    auto* pinged = t->addComponent<Pinged>();
    // The target starts inactive so that Enable leaves a visible difference and the other actions
    // can be seen to leave it alone.
    t->setActive(false);
    // The Ref turns false once its object is destroyed, which the plain pointer can't show. The
    // pointers t and pinged must not be used after a Delete case unless this has been checked.
    Ref<Object> target(t);
    Ref<Object> cond(createObject("Condition"));
    cond->transform().setPosition({3, 0, 4});
    auto* g = cond->addComponent<GlobalConditionC>();
    g->eventAction = c.action;
    g->sendMsgTo = c.message ? "Ping" : "";
    if (c.target) g->targetObject = target, g->targetTemplate = gem;
    // The condition is first false and becomes true only after two frames, so it has to go on
    // checking after its start.
    g->keepUpdate = true;
    frames(2);
    EXPECT_TRUE(cond) << "var[1] = 0 does not pass";
    EventState::eventVar[1] = 1;
    frames(2);
    EXPECT_FALSE(cond) << "destroyed once passed";
    EXPECT_EQ(count("Gem(Clone)"), c.spawned);
    int pings = target ? pinged->pings : 0;
    for (Object* r : engine.roots())
      if (r->name() == "Gem(Clone)" && !r->destroyPending()) {
        pings += r->getComponent<Pinged>()->pings;
        EXPECT_EQ(r->transform().position(), Vec3(3, 0, 4)) << "at the condition's pose";
      }
    EXPECT_EQ(pings, c.pings);
    EXPECT_EQ(bool(target) && target->activeSelf(), c.targetActive);
    EXPECT_EQ(!target, c.targetGone);
    // Clones and targets left over would be counted in the next case. Destruction is only marked
    // here, and the frame afterwards carries it out.
    for (Object* r : engine.roots()) destroy(r);
    frames(1);
  }
}

TEST_F(Events, AConditionHoldingAtStartWithKeepUpdateActsOnce) {
  TemplateRef chest = marker("Chest");
  EventState::eventVar[2] = 5;
  auto* g = createObject("Condition")->addComponent<GlobalConditionC>();
  g->eventId = 2;
  g->conditionValue = 5;
  // The condition already holds when it starts and is also checked on later frames. Three frames
  // give a second check the chance to spawn another chest, and there must still be one.
  g->keepUpdate = true;
  g->targetTemplate = chest;
  frames(3);
  EXPECT_EQ(count("Chest(Clone)"), 1);
}

TEST_F(Events, AnEventIdOutsideTheTableNeverPasses) {
  for (int id : {-1, 20}) {
    auto* g = createObject("Condition")->addComponent<GlobalConditionC>();
    g->eventId = id;
    // The variables are all zero at this point, so comparing with 0 would pass if a bad id were
    // read as an empty variable. Only a real range check keeps this false.
    g->conditionValue = 0;
    g->targetTemplate = marker("Chest");
    frames(1);
    EXPECT_FALSE(g->passed()) << id;
  }
}

TEST_F(Events, PromptShowsInItsRectangleAndPressingActivates) {
  // The prompt is centred across the width and its top lies 65 above the bottom edge: 1080 / 2 -
  // 50 = 490 and 1920 - 65 = 1855. With an odd width, 1281 / 2 gives 640, hence 590.
  EXPECT_EQ(PlayerActivateEvent::promptRect(1080, 1920), (gui::Rect{490, 1855, 100, 50}));
  EXPECT_EQ(PlayerActivateEvent::promptRect(1281, 721), (gui::Rect{590, 656, 100, 50}))
      << "integer halving";
  EventActivator* a = npc({{"Hello."}});
  // The keeper stands 1.2 units from the eye along z and at the same height, so the eye faces it
  // without being turned.
  a->transform().setPosition({0, 1, 1.2f});
  Object* eye = createObject("Eye");
  eye->transform().setPosition({0, 1, 0});
  auto* p = eye->addComponent<PlayerActivateEvent>();
  AnimateText* text = panel();  // updated after the eye: it sees the press that opened the page
  engine.app().setScreenSize(1280, 720);
  frames(2);
  EXPECT_TRUE(p->showUi);
  const auto& r = gui::records();
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r.back().text, "[e] Check");
  EXPECT_EQ(r.back().rect, (gui::Rect{590, 655, 100, 50}));
  EventState::freezeAll = true;
  // press() holds the key down for exactly one frame. The frozen press is therefore used up and
  // can't activate the keeper later, when the freeze is lifted.
  press("e");
  EXPECT_EQ(a->timesRun(), 0) << "frozen";
  EventState::freezeAll = false;
  press("e");
  EXPECT_EQ(a->timesRun(), 1);
  EXPECT_TRUE(text->begin) << "the press that opened the page does not complete it";
  EXPECT_TRUE(EventState::freezeAll) << "the dialogue holds the game";
  frames(1);
  EXPECT_TRUE(gui::records().empty() || gui::records().back().text != "[e] Check")
      << "no prompt while frozen";
}

TEST_F(Events, TheMoverArrivesAndTellsItsStepOnce) {
  struct Case {
    bool controller;
    float speed;
    int steps;  // physics steps of 0.02 s
  };
  // At speed 5 the 10 units take 2 s, which is 100 steps, and 110 leave a margin. At speed 400 a
  // single step would cover 8 units, so the second would overshoot to 16 if the mover did not stop
  // at its destination.
  for (Case c : {Case{false, 5, 110}, Case{true, 5, 110}, Case{true, 400, 10}}) {
    SCOPED_TRACE(fmt::format("controller {} speed {}", c.controller, c.speed));
    Object* o = createObject("Walker");
    if (c.controller) o->addComponent<CharacterController>();
    auto* step = o->addComponent<rpg::MoveToStep>();
    step->position = {10, 0, 0};
    step->speed = c.speed;
    step->useCharacterController = c.controller;
    o->addComponent<rpg::WaitStep>()->order = 1;
    // The long wait parks the event at index 1. If the mover reported its arrival more than once,
    // the index would not be expected to stay there.
    o->getComponent<rpg::WaitStep>()->seconds = 100;
    auto* a = o->addComponent<EventActivator>();
    frames(1);
    a->Activate();
    auto* m = o->getComponent<MovingLookingEvent>();
    ASSERT_TRUE(m) << "the step added the mover";
    if (!c.controller) {
      // Frames are slightly longer than the 0.02 s physics step so that rounding can't leave a
      // frame without one. The excess over about 112 frames is roughly 0.011 s, too little to add
      // a step.
      engine.frame(0.0201f);  // the new mover starts in this frame, after its physics step
      engine.frame(0.0201f);
      EXPECT_NEAR(o->transform().position().x, 0.1f, 1e-4f) << "0.1 unit a step";
    }
    for (int i = 0; i < c.steps; ++i) engine.frame(0.0201f);
    // The tolerance is just over one step at speed 5, which is 0.1 unit.
    EXPECT_NEAR(o->transform().position().x, 10, 0.11f);
    EXPECT_EQ(a->currentStep(), 1) << "told once: the wait step runs";
    EXPECT_FALSE(m->onMoving) << "the step stops it on arrival";
    destroy(o);
    frames(1);
  }
}

TEST_F(Events, WithoutStopWhenReachTheArrivalMessageRepeatsButTheStepIsToldOnce) {
  Object* o = createObject("Walker");
  auto* pinged = o->addComponent<Pinged>();
  auto* m = o->addComponent<MovingLookingEvent>();
  m->onMoving = true;
  m->sendMsgWhenReact = "Ping";
  m->destinationPosition = {0.05f, 0, 0};
  auto* wait = o->addComponent<rpg::WaitStep>();
  wait->seconds = 100;
  o->addComponent<rpg::WaitStep>()->order = 1;
  auto* a = o->addComponent<EventActivator>();
  frames(1);
  a->Activate();
  // The first wait step takes the place of a move step: the arrival is reported to it and ends its
  // 100 s early, taking the index from 0 to 1. It is set after Activate(), when that step is
  // already the running one.
  m->source = Ref<rpg::EventStep>(wait);
  // Each frame is one physics step, and the mover pings on each step it finds itself at the
  // destination. The second wait must survive all these repeats.
  for (int i = 0; i < 5; ++i) engine.frame(0.02f);
  EXPECT_GE(pinged->pings, 5);
  EXPECT_EQ(a->currentStep(), 1);
  EXPECT_TRUE(m->onMoving);
}

class Typing : public Events {
 protected:
  // The panel is made before the event is activated, so the dialogue has somewhere to type. Each
  // test then begins on the first page, at step 0, with no frame run since it opened.
  void SetUp() override {
    text = panel();
    a = npc({{"Hi there."}, {"Go to the gate."}});
    frames(1);
    a->Activate();
  }
  std::string shown() { return text->textUI->text; }
  AnimateText* text = nullptr;
  EventActivator* a = nullptr;
};

TEST_F(Typing, OneCharacterAFrameOnRealTimeEvenAtTimeScaleZero) {
  engine.time().setTimeScale(0);
  // A frame either gathers real time or types one character once the delay has gathered.
  struct Case {
    float dt;
    std::vector<size_t> sizes;
  };
  // With 0.1 s, one frame gathers more than the 0.05 s delay and the next types, giving 0, 1, 1,
  // 2. The surplus does not buy a second character. With 0.02 s, three frames gather 0.06 s and
  // the fourth types, giving 0, 0, 0, 1.
  for (const Case& c :
       {Case{0.1f, {0, 1, 1, 2, 2, 3, 3, 4}}, Case{0.02f, {0, 0, 0, 1, 1, 1, 1, 2}}}) {
    SCOPED_TRACE(c.dt);
    text->StartAnimate("Hi there.");
    // Time gathered in the previous case would make the first character come early and shift the
    // whole sequence.
    text->wait = 0;
    std::vector<size_t> sizes;
    for (size_t f = 0; f < c.sizes.size(); ++f) {
      frames(1, c.dt);
      sizes.push_back(shown().size());
    }
    EXPECT_EQ(sizes, c.sizes);
  }
}

TEST_F(Typing, ReturnCompletesThePageAndOnlyTheNextPressTurnsIt) {
  frames(3);
  // The first press only completes a page still being typed, and a press on a complete page moves
  // on. Two pages therefore take four presses, and both keys used here do the same.
  press("return");
  EXPECT_EQ(shown(), "Hi there.") << "the whole page at once";
  EXPECT_EQ(a->currentStep(), 0);
  press("return");
  EXPECT_EQ(DialoguePanel::find()->speaker, "Keeper");
  EXPECT_TRUE(text->begin) << "second page typing";
  EXPECT_EQ(a->currentStep(), 0);
  press("e");
  EXPECT_EQ(shown(), "Go to the gate.");
  EXPECT_EQ(EventState::eventVar[1], 0);
  // This press closes the last page. Within its one frame the dialogue ends, hides the panel and
  // releases the game, and the activator runs the variable step and finishes.
  press("e");
  EXPECT_EQ(EventState::eventVar[1], 1) << "the dialogue ended and the next step ran";
  EXPECT_FALSE(a->running());
  EXPECT_FALSE(EventState::freezeAll);
  EXPECT_FALSE(DialoguePanel::find()->visible);
}

TEST_F(Typing, WholeCharactersOfUtf8) {
  text->StartAnimate("É→🦖");
  std::vector<size_t> sizes;
  for (int i = 0; i < 8; ++i) {
    frames(1, 0.06f);
    sizes.push_back(shown().size());
  }
  // Sizes are in bytes: the three characters take 2, 3 and 4, so the totals are 2, 5 and 9. A size
  // such as 1 or 3 would mean a character cut in half. Each 0.06 s frame outlasts the delay, so
  // gathering and typing alternate.
  EXPECT_EQ(sizes, (std::vector<size_t>{0, 2, 2, 5, 5, 9, 9, 9}));
}

TEST_F(Events, ASceneChangeDuringADialogueReleasesTheGame) {
  engine.scenes().registerScene("Talk", [this] {
    panel();
    npc({{"A long story."}});
  });
  engine.scenes().registerScene("Elsewhere", [] { createObject("Ground"); });
  engine.loadSceneNow("Talk");
  frames(1);
  findFirstOfType<EventActivator>()->Activate();
  ASSERT_TRUE(EventState::freezeAll);
  // The freeze flag is static and outlives the scene, while the activator that would have released
  // it is destroyed in mid-dialogue. Without a release on destruction the next scene would stay
  // frozen.
  engine.scenes().load("Elsewhere");
  frames(2);
  EXPECT_FALSE(EventState::freezeAll);
}

TEST_F(Events, TeleportersLeaveForKnownScenesOnly) {
  engine.scenes().registerScene("Camp", [] { createObject("Tent"); });
  engine.loadSceneNow("Camp");
  Object* mount = createObject("Raptor");
  mount->setTag("Mount");
  mount->addComponent<rpg::Mount>();
  auto* t = createObject("Gate")->addComponent<TeleporterC>();
  // A map name that is not a registered scene makes ChangeMap() return false before anything is
  // touched. The gate must survive this, as it is used again below.
  t->teleportToMap = "Nowhere";
  EXPECT_FALSE(t->ChangeMap());
  frames(1);
  EXPECT_EQ(engine.scenes().activeSceneName(), "Camp");
  EXPECT_EQ(count("Raptor"), 1) << "mounts kept";
  t->teleportToMap = "Camp";
  EXPECT_TRUE(t->ChangeMap());
  frames(1);
  EXPECT_EQ(count("Raptor"), 0) << "mounts go with a journey";
}

TEST_F(Events, TeleporterTriggerTakesOnlyThePlayerAndRespectsMounts) {
  engine.scenes().registerScene("A", [] {});
  engine.scenes().registerScene("B", [] {});
  engine.loadSceneNow("A");
  Object* player = createObject("Hero");
  player->setTag("Player");
  auto* status = player->addComponent<rpg::CharacterStatus>();
  auto* body = player->addComponent<CapsuleCollider>();
  Object* gate = createObject("Gate");
  auto* t = gate->addComponent<TeleporterC>();
  t->teleportToMap = "B";
  t->spawnPointName = "East";
  // With mounts not allowed, the freezePlayer flag is what turns the player away. The rock is
  // refused without it, since it lacks the player's tag.
  t->allowMountEnter = false;
  Object* rock = createObject("Rock");
  t->onTriggerEnter(*rock->addComponent<BoxCollider>());
  EventState::freezePlayer = true;
  t->onTriggerEnter(*body);
  EXPECT_FALSE(engine.scenes().switchPending());
  EventState::freezePlayer = false;
  t->onTriggerEnter(*body);
  // The spawn point's name is written to the player's status, which takes it along to the next
  // scene. The switch is still pending here, so the status can be read.
  EXPECT_EQ(status->spawnPointName, "East");
  EXPECT_TRUE(engine.scenes().switchPending());
}

TEST_F(Events, TheClimbTriggerEnablesItsBox) {
  Object* ledge = createObject("Ledge");
  auto* box = ledge->addComponent<BoxCollider>();
  box->setEnabled(false);
  auto* e = createObject("Edge")->addComponent<EdgeClimbTriggerActivate>();
  e->triggerToActivate = Ref<BoxCollider>(box);
  // The trigger asks for no tag: an untagged object with a sphere is enough to enable the box.
  e->onTriggerEnter(*createObject("Anything")->addComponent<SphereCollider>());
  EXPECT_TRUE(box->enabled());
}

}  // namespace
