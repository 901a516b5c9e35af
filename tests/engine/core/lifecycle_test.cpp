/*
 * Runs small scenes in a TestEngine and checks the order of the calls that behaviours receive,
 * then how references, lookups, transforms and messages act on the same objects. Spies write
 * entries such as "A:update" to one journal that they share, and a test compares the joined text
 * with the order it expects. Clearing the journal between steps leaves only the calls made since
 * then. The lifecycle cases turn on whether a call runs at once, as create and enable do on an
 * active object, or waits for a frame, as start, update, late and destroy do. Each test makes its
 * TestEngine before creating objects.
 */
#include <gtest/gtest.h>

#include "spy.h"

using namespace engine;
using enginetest::journal;
using enginetest::Spy;
using enginetest::TestEngine;

namespace {

// Sets the id and editor value only after addComponent returns. While a scene or template is being
// built, or the object is inactive, onCreate has not run yet and sees both. On an active object at
// run time create and enable have already run, so they are journalled under the default id "?".
Spy* addSpy(Object* o, const std::string& id, int editorValue = 0) {
  Spy* s = o->addComponent<Spy>();
  s->id = id;
  s->editorValue = editorValue;
  return s;
}

TEST(Lifecycle, SceneLoadCreatesEverythingBeforeTheFirstCreationCall) {
  TestEngine t;
  Ref<Spy> a, b;
  t.engine.scenes().registerScene("S", [&] {
    Object* ro = createObject("A");
    a = addSpy(ro, "A", 7);
    Object* child = createObject("B", ro);
    b = addSpy(child, "B", 9);
    // The first creation call has not happened yet: the scene is still being built.
    EXPECT_TRUE(journal().calls.empty());
  });
  // Loading finishes the creation calls before it returns, with no frame run. They go object by
  // object, parent first, so A is enabled before B is created.
  ASSERT_TRUE(t.engine.loadSceneNow("S"));
  EXPECT_EQ(journal().joined(), "A:create A:enable B:create B:enable");
  EXPECT_EQ(a->valueSeenAtCreate, 7);
  EXPECT_EQ(b->valueSeenAtCreate, 9);
  journal().clear();
  t.frames(1);
  // The first frame works in phases across all objects: every start comes before any update, and
  // every update before any late call.
  EXPECT_EQ(journal().joined(), "A:start B:start A:update B:update A:late B:late");
}

TEST(Lifecycle, CloneHasEditorValuesBeforeItsFirstCall) {
  TestEngine t;
  // The builder runs while creation calls are held back, so the values 3 and 4 are in place before
  // onCreate. Jaw is switched off here, so the clone has to keep it inactive and uncreated.
  auto tmpl = t.engine.resources().addTemplate("Rex", [](Object& root) {
    addSpy(&root, "root", 3);
    Object* jaw = createObject("Jaw", &root);
    addSpy(jaw, "jaw", 4);
    jaw->setActive(false);
  });
  Object* clone = instantiate(tmpl, {1, 2, 3}, Quat::identity());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->name(), "Rex(Clone)");
  EXPECT_EQ(clone->transform().position(), Vec3(1, 2, 3));
  // Only the root has been created by the time instantiate returns; an entry for "jaw" here would
  // mean the inactive child was created too early.
  EXPECT_EQ(journal().joined(), "root:create root:enable");
  EXPECT_EQ(clone->getComponent<Spy>()->valueSeenAtCreate, 3);
  // The inactive child is created on its first activation, with its editor value.
  Object* jaw =
      clone->transform().find("Jaw") ? &clone->transform().find("Jaw")->object() : nullptr;
  ASSERT_NE(jaw, nullptr);
  journal().clear();
  jaw->setActive(true);
  EXPECT_EQ(journal().joined(), "jaw:create jaw:enable");
  EXPECT_EQ(jaw->getComponent<Spy>()->valueSeenAtCreate, 4);
}

TEST(Lifecycle, BehaviourAddedAtRunTimeIsCreatedBeforeTheCallerSetsValues) {
  TestEngine t;
  Object* o = createObject("O");
  Spy* s = o->addComponent<Spy>();
  EXPECT_EQ(journal().joined(), "?:create ?:enable");
  EXPECT_EQ(s->valueSeenAtCreate, 0);
  s->editorValue = 5;  // too late for onCreate, as on any engine of this kind
  journal().clear();
  t.frames(1);
  EXPECT_EQ(journal().joined(), "?:start ?:update ?:late");
}

TEST(Lifecycle, InactiveObjectDefersEverythingUntilActivated) {
  TestEngine t;
  Object* o = createObject("O");
  // Deactivating comes before addSpy, so creation waits and the later journal shows "S" and not
  // "?".
  o->setActive(false);
  addSpy(o, "S");
  t.frames(2);
  EXPECT_TRUE(journal().calls.empty());
  o->setActive(true);
  EXPECT_EQ(journal().joined(), "S:create S:enable");
  journal().clear();
  t.frames(1);
  EXPECT_EQ(journal().joined(), "S:start S:update S:late");
}

TEST(Lifecycle, DisableEnableAndParentDeactivation) {
  TestEngine t;
  Object* parent = createObject("P");
  Object* child = createObject("C", parent);
  Spy* s = addSpy(child, "S");
  t.frames(1);
  journal().clear();

  s->setEnabled(false);
  t.frames(1);  // no update while disabled
  s->setEnabled(true);
  t.frames(1);
  // One disable and one enable bracket a frame that adds nothing, then comes a normal frame. Start
  // ran in the first frame, before the journal was cleared.
  EXPECT_EQ(journal().joined(), "S:disable S:enable S:update S:late");  // no second start
  journal().clear();

  // The child keeps its own active flag and is only inactive through its parent, so reactivating
  // the parent is enough to bring it back. The spy sees the same calls as when it was disabled
  // directly.
  parent->setActive(false);
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
  t.frames(1);
  parent->setActive(true);
  t.frames(1);
  EXPECT_EQ(journal().joined(), "S:disable S:enable S:update S:late");
  journal().clear();

  // Disabled behaviour under a deactivated parent: nothing on either change.
  s->setEnabled(false);
  // Drops the disable call that setEnabled has just journalled, so that the empty check below
  // covers only the parent's two changes.
  journal().clear();
  parent->setActive(false);
  parent->setActive(true);
  EXPECT_TRUE(journal().calls.empty());
}

TEST(Lifecycle, DisabledBeforeStartStartsWhenEnabledAgain) {
  TestEngine t;
  Object* o = createObject("O");
  Spy* s = addSpy(o, "S");
  // No frame has run yet, so start is still owed. It must survive two disabled frames and come
  // once, before the first update.
  s->setEnabled(false);
  t.frames(2);
  s->setEnabled(true);
  t.frames(1);
  // The id is set after addComponent returns, so the first two calls still show the default.
  EXPECT_EQ(journal().joined(), "?:create ?:enable S:disable S:enable S:start S:update S:late");
}

TEST(Lifecycle, DestroyingAnObjectHappensAtTheEndOfTheFrame) {
  TestEngine t;
  Object* o = createObject("O");
  Object* kid = createObject("K", o);
  Ref<Spy> s = addSpy(o, "S");
  Ref<Spy> k = addSpy(kid, "K");
  Ref<Object> ref(o);
  t.frames(1);
  journal().clear();
  // The object is destroyed from inside its own update, yet both spies finish the frame with their
  // update and late calls. Teardown then covers the whole subtree in two passes: disable for S and
  // K, then destroy for S and K.
  s->onUpdateDo = [](Spy& self) { destroy(&self.object()); };
  t.frames(1);
  EXPECT_EQ(journal().joined(),
            "S:update K:update S:late K:late S:disable K:disable S:destroy K:destroy");
  EXPECT_FALSE(ref);
  EXPECT_FALSE(s);
  EXPECT_FALSE(k);
  EXPECT_EQ(t.engine.objectCount(), 0u);
}

TEST(Lifecycle, DestroyingAComponentKeepsItsObject) {
  TestEngine t;
  Object* o = createObject("O");
  Ref<Spy> a = addSpy(o, "A");
  addSpy(o, "B");
  t.frames(1);
  journal().clear();
  // The request is made between frames, so A still takes part in one full frame before it is
  // disabled and destroyed.
  destroy(a.get());
  EXPECT_TRUE(a);  // still there until the frame ends
  t.frames(1);
  EXPECT_FALSE(a);
  EXPECT_EQ(o->components().size(), 1u);
  EXPECT_EQ(journal().joined(), "A:update B:update A:late B:late A:disable A:destroy");
  journal().clear();
  t.frames(1);
  EXPECT_EQ(journal().joined(), "B:update B:late");
}

TEST(Lifecycle, DestroyAfterDelayAndDestroyingTwice) {
  TestEngine t;
  Object* o = createObject("O");
  Ref<Object> ref(o);
  destroy(o, 0.5f);
  // The second request names the same object and the same delay. The object must go once, and the
  // leftover request must do no harm.
  destroy(o, 0.5f);
  t.frames(29);
  EXPECT_TRUE(ref);
  t.frames(1);  // time reaches 0.5 s at the end of frame 29
  EXPECT_FALSE(ref);
}

TEST(Lifecycle, ChangesDuringUpdatesTakeEffectSafely) {
  TestEngine t;
  Object* o = createObject("O");
  Spy* a = addSpy(o, "A");
  Ref<Spy> b = addSpy(o, "B");
  t.frames(1);
  journal().clear();
  // A destroys B's object part (B itself) and adds C during its update: B still updates this
  // frame (it exists until the frame ends); C starts before the next frame's updates.
  a->onUpdateDo = [&](Spy& self) {
    self.onUpdateDo = nullptr;
    destroy(b.get());
    // Create and enable run inside addComponent, in the middle of A's update, which is why they
    // appear as "?" between A:update and B:update.
    Spy* c = self.object().addComponent<Spy>();
    c->id = "C";
  };
  t.frames(1);
  EXPECT_EQ(journal().joined(),
            "A:update ?:create ?:enable B:update A:late B:late B:disable B:destroy");
  journal().clear();
  t.frames(1);
  // C's start leads the frame, ahead of A's update, and C then updates in its place after A. B is
  // gone.
  EXPECT_EQ(journal().joined(), "C:start A:update C:update A:late C:late");
}

TEST(Lifecycle, ExceptionInOneBehaviourIsLoggedAndTheOthersRun) {
  TestEngine t;
  LogCapture log;
  Object* o = createObject("O");
  Spy* a = addSpy(o, "A");
  addSpy(o, "B");
  Ref<Object> missing;  // never set: reading through it throws
  // The arrow on an empty Ref throws NullReferenceError, which leaves A's onUpdate. The engine has
  // to catch it for each behaviour, or B's update in the same frame would be lost.
  a->onUpdateDo = [&](Spy&) { missing->setActive(false); };
  t.frames(1);
  EXPECT_EQ(log.count("Exception in Spy.onUpdate on \"O\""), 1);
  // Searches for B's entry instead of comparing the whole journal, so the test does not fix which
  // calls A still gets after throwing.
  EXPECT_NE(journal().joined().find("B:update"), std::string::npos);
}

TEST(References, ReadAbsentAfterDestructionAndAfterSlotReuse) {
  TestEngine t;
  Object* a = createObject("A");
  Ref<Object> ra(a);
  destroy(a);
  t.frames(1);
  EXPECT_FALSE(ra);
  EXPECT_EQ(ra.get(), nullptr);
  // A new object may take the freed slot; the old reference must not see it.
  Object* b = createObject("B");
  Ref<Object> rb(b);
  EXPECT_FALSE(ra);
  EXPECT_TRUE(rb);
  EXPECT_EQ(rb.get(), b);
  // An expired Ref reads as null through get and in comparisons, but following it with the arrow
  // throws instead of touching freed memory.
  EXPECT_THROW((void)ra->name(), NullReferenceError);
  EXPECT_TRUE(ra == nullptr);
  // References made before the table grows still find their targets after it.
  std::vector<Object*> many;
  // Enough objects to make the table grow; an older reference and the newest one must both still
  // resolve.
  for (int i = 0; i < 5000; ++i) many.push_back(createObject("N"));
  EXPECT_EQ(rb.get(), b);
  EXPECT_EQ(Ref<Object>(many.back()).get(), many.back());
}

TEST(Objects, FindByNameTagPathAndType) {
  TestEngine t;
  Object* canvas = createObject("Canvas");
  Object* menu = createObject("Menu", canvas);
  Object* play = createObject("Play", menu);
  play->setTag("Player");
  addSpy(play, "P");
  Object* hidden = createObject("Hidden", canvas);
  hidden->setActive(false);
  EXPECT_EQ(findObject("Play"), play);
  EXPECT_EQ(findObject("Hidden"), nullptr);  // only active objects
  EXPECT_EQ(findByPath("Canvas/Menu/Play"), play);
  EXPECT_EQ(findByPath("Canvas/Hidden"), hidden);  // paths reach inactive ones
  EXPECT_EQ(findByPath("Canvas/Nope"), nullptr);
  EXPECT_EQ(findWithTag("Player"), play);
  EXPECT_EQ(findFirstOfType<Spy>()->id, "P");
  EXPECT_EQ(play->path(), "Canvas/Menu/Play");
  // The search goes down more than one level, from Canvas through Menu to Play.
  EXPECT_EQ(canvas->getComponentInChildren<Spy>(), play->getComponent<Spy>());
  // The search upwards begins with the object itself, so Play finds its own spy.
  EXPECT_EQ(play->getComponentInParent<Spy>(), play->getComponent<Spy>());
}

TEST(Objects, ReparentingKeepsWorldPoseAndRefusesCycles) {
  TestEngine t;
  LogCapture log;
  Object* a = createObject("A");
  a->transform().setPosition({10, 0, 0});
  a->transform().setRotation(Quat::euler(0, 90, 0));
  Object* b = createObject("B");
  b->transform().setPosition({10, 0, 5});
  b->transform().setParent(&a->transform());
  EXPECT_EQ(b->transform().position(), Vec3(10, 0, 5));
  // B is 5 ahead of A along world Z. A is turned 90 degrees about Y, so its own X axis points
  // along world -Z, and the offset (0, 0, 5) reads as (-5, 0, 0) in A's space.
  EXPECT_EQ(b->transform().localPosition(), Vec3(-5, 0, 0));
  // B is already A's child, so this would close a loop. The call is refused with a log line and A
  // stays a root.
  a->transform().setParent(&b->transform());
  EXPECT_EQ(a->parent(), nullptr);
  EXPECT_TRUE(log.contains("its own descendant"));
  // Passing false keeps the local pose instead of the world pose, so the local (-5, 0, 0) becomes
  // the world position.
  b->transform().setParent(nullptr, false);
  EXPECT_EQ(b->transform().position(), Vec3(-5, 0, 0));
}

TEST(Objects, WorldPoseIsPositionRotationAndScaleTogether) {
  TestEngine t;
  Object* a = createObject("A");
  Object* b = createObject("B", a);
  Object* c = createObject("C", b);
  a->transform().setLocalPosition({3, 1, -2});
  a->transform().setLocalRotation(Quat::euler(10, 70, 0));
  // Uneven scales under rotated parents make the order of combination matter, so a shortcut in
  // worldPose would differ from the separate getters.
  a->transform().setLocalScale({2, 1, 0.5f});
  b->transform().setLocalPosition({0.5f, 2, 1});
  b->transform().setLocalRotation(Quat::euler(0, -30, 45));
  b->transform().setLocalScale({1, 3, 1});
  c->transform().setLocalPosition({1, 0, 4});
  c->transform().setLocalRotation(Quat::euler(5, 0, 15));
  for (Object* o : {a, b, c}) {
    Vec3 p, s;
    Quat q;
    o->transform().worldPose(p, q, s);
    EXPECT_EQ(p, o->transform().position()) << o->name();
    EXPECT_EQ(s, o->transform().lossyScale()) << o->name();
    const Quat r = o->transform().rotation();
    // Compares each component exactly, while the Vec3 checks above use an == that accepts tiny
    // differences.
    EXPECT_TRUE(q.x == r.x && q.y == r.y && q.z == r.z && q.w == r.w) << o->name();
  }
}

TEST(Messages, ZeroOneAndSeveralReceivers) {
  struct Door : Behaviour {
    int opened = 0;
    int lastArg = 0;
    void Open() { ++opened; }
    void OpenBy(int n) { lastArg = n; }
    const OperationTable* operations() const override {
      // Built on the first call and shared by every Door; being static, it outlives the call, so
      // the returned pointer stays valid.
      static const auto t =
          OperationTable::of<Door>({{"Open", &Door::Open}, {"OpenBy", &Door::OpenBy}});
      return &t;
    }
  };
  TestEngine t;
  LogCapture log;
  Object* o = createObject("O");
  EXPECT_EQ(o->sendMessage("Open"), 0);  // nobody offers it: nothing happens, nothing logged
  Door* d1 = o->addComponent<Door>();
  EXPECT_EQ(o->sendMessage("Open"), 1);
  Door* d2 = o->addComponent<Door>();
  addSpy(o, "S");
  // The result counts the receivers that ran the operation. Both Doors count, and the spy, which
  // does not offer Open, adds nothing. The first Door has now opened twice, the second once.
  EXPECT_EQ(o->sendMessage("Open"), 2);
  EXPECT_EQ(d1->opened, 2);
  EXPECT_EQ(d2->opened, 1);
  EXPECT_EQ(o->sendMessage("OpenBy", 4), 2);
  EXPECT_EQ(d2->lastArg, 4);
  EXPECT_EQ(log.countAtLeast(LogLevel::Warning), 0);
  // A message whose argument does not fit is one clear error per receiver, no crash.
  EXPECT_EQ(o->sendMessage("OpenBy", std::string("x")), 0);
  EXPECT_EQ(log.count("does not fit"), 2);
}

}  // namespace
