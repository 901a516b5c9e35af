// The wandering creature and the demo player's behaviours.
#include <cmath>

#include "engine/gui/gui.h"
#include "engine/nav/nav.h"
#include "fixture.h"
#include "spawner/SimpleAI.h"

namespace spawner_test {
namespace {

// Adds navigation to the spawner world. The member nav is a plain pointer to the system that
// install returns, so the fixture doesn't delete it. It shares its name with the namespace, but
// nav:: still compiles because a name before :: is looked up only among namespaces and types.
class Wandering : public SpawnerWorld {
 public:
  void SetUp() override {
    SpawnerWorld::SetUp();
    nav = &nav::install(engine);
    frames(1);
    nav->waitUntilReady();
  }
  // Placed before the agent is added, so the agent is attached where the walker stands.
  Object* walker(Vec3 at, bool withAgent = true) {
    Object* o = createObject("Walker");
    o->transform().setPosition(at);
    if (withAgent) o->addComponent<NavAgent>();
    return o;
  }
  nav::NavSystem* nav = nullptr;
};

TEST_F(Wandering, TargetsStayInTheSquareAroundTheStart) {
  for (int range : {40, 0}) {
    Object* o = walker({-100, 0, 50});
    auto* ai = o->addComponent<SimpleAI>();
    ai->wanderRange = range;
    frames(2);
    EXPECT_GE(ai->WanderCheck, 8);
    EXPECT_LE(ai->WanderCheck, 15);
    EXPECT_FALSE(ai->UseAnimations);  // no animation component: wanders without clips
    // A range of 40 allows 22 either way on x and z, and a range of 0 still allows 2.
    const float half = float(range) / 2 + 2;
    for (int i = 0; i < 200; ++i) {
      // Called directly, so 200 decisions need no waiting for the creature's own timer.
      ai->Wander();
      // Measured from the fixed start, not from the previous target: a walk that drifted from
      // target to target would break the bound.
      const Vec3 d = ai->destination - Vec3{-100, 0, 50};
      EXPECT_LE(std::abs(d.x), half + 1e-4f);
      EXPECT_LE(std::abs(d.z), half + 1e-4f);
      EXPECT_EQ(d.y, 0);
      ASSERT_EQ(o->getComponent<NavAgent>()->destination(), ai->destination);
    }
    destroy(o);
  }
}

// A failed path once must not stop the wandering for good.
TEST_F(Wandering, AFailedPathIsForgottenAtTheNextDecision) {
  Object* o = walker({-100, 0, 50});
  auto* ai = o->addComponent<SimpleAI>();
  frames(2);
  NavAgent* agent = o->getComponent<NavAgent>();
  // Far outside the ground, so the request is refused and leaves the agent with the invalid status
  // the next steps depend on.
  EXPECT_FALSE(agent->setDestination({5000, 0, 5000}));
  ASSERT_EQ(agent->pathStatus(), NavPathStatus::PathInvalid);
  ai->Wander();  // this decision is lost
  EXPECT_NE(agent->pathStatus(), NavPathStatus::PathInvalid);
  ai->Wander();
  // Either state counts, since a new path may still be in calculation right after the request.
  EXPECT_TRUE(agent->hasPath() || agent->pathPending());
  EXPECT_EQ(agent->destination(), ai->destination);
}

// A clone taken again from the pool wanders around its new place.
TEST_F(Wandering, APooledCloneWandersWhereItWasPlacedAgain) {
  auto t = engine.resources().addTemplate("Grazer", [](Object& root) {
    root.addComponent<NavAgent>();
    root.addComponent<SimpleAI>();
  });
  Object* a = VireonPool::Spawn(t, {-100, 0, 50}, {});
  frames(2);
  EXPECT_EQ(a->getComponent<SimpleAI>()->startPosition, Vec3(-100, 0, 50));
  VireonPool::Despawn(a);
  frames(2);
  Object* b = VireonPool::Spawn(t, {-300, 0, -300}, {});
  // Only a reused clone still carries the start position of its first life, so the checks below
  // depend on this.
  ASSERT_EQ(a, b);
  b->transform().setPosition({-250, 0, -200});  // the spawner scatters it after taking it
  frames(2);
  auto* ai = b->getComponent<SimpleAI>();
  ai->Wander();
  EXPECT_EQ(ai->startPosition, Vec3(-250, 0, -200));
  // With a range of 40 the farthest corner is 22 * sqrt(2), about 31.1, away. The first place is
  // about 291 off and the pool's placement about 112, so targets around either would fail.
  EXPECT_LE((ai->destination - Vec3{-250, 0, -200}).length(), 32.0f);
}

TEST_F(SpawnerWorld, StaminaAndRunningOfTheDemoPlayer) {
  Object* body = createObject("Body");
  body->transform().setPosition({0, 0.6f, 0});
  body->addComponent<CapsuleCollider>();
  auto* rb = body->addComponent<Rigidbody>();
  auto* c = body->addComponent<VireonCharacterController>();
  EXPECT_FALSE(rb->useGravity());
  EXPECT_TRUE(rb->freezeRotation());
  // By v * v = 2 * g * h this is about 6.32, the take-off speed when gravity times jump height is
  // 20.
  EXPECT_NEAR(c->CalculateJumpVerticalwalkSpeed(), std::sqrt(40.0f), 1e-5f);
  frames(30);
  ASSERT_TRUE(c->grounded || rb->velocity().length() < 1) << c->summary();
  // Shift held with too little stamina: no drive while it is held, and no recovery.
  c->stamina = 0.01f;
  engine.input().queue({InputEvent::Kind::KeyDown, "left shift"});
  // W is never released in this test, so letting go of shift below is enough to start the walk.
  engine.input().queue({InputEvent::Kind::KeyDown, "w"});
  frames(30);
  EXPECT_LT(std::abs(body->transform().position().z), 0.05f);
  EXPECT_FLOAT_EQ(c->stamina, 0.01f);
  engine.input().queue({InputEvent::Kind::KeyUp, "left shift"});
  frames(30);
  EXPECT_GT(body->transform().position().z, 1.0f);  // walking
  EXPECT_GT(c->stamina, 0.01f);
  c->stamina = 3;
  frames(1);
  EXPECT_EQ(c->stamina, 1);
  // W is still held and walking restores stamina, so exactly 0 requires the clamp to come after
  // any recovery in the frame.
  c->stamina = -2;
  frames(1);
  EXPECT_EQ(c->stamina, 0);
}

TEST_F(SpawnerWorld, EscapeLetsTheCursorGoAndTakesItAgain) {
  auto* h = createObject("Mouse")->addComponent<VireonHideMouse>();
  frames(1);
  EXPECT_TRUE(engine.app().cursorLocked);
  EXPECT_FALSE(engine.app().cursorVisible);
  // The expected state after each press: the first frees the cursor, the second takes it back.
  for (bool hidden : {false, true}) {
    engine.input().queue({InputEvent::Kind::KeyDown, "escape"});
    frames(1);
    // The release gets a frame of its own so that the next press is a new one; the checks after it
    // also show that releasing toggles nothing.
    engine.input().queue({InputEvent::Kind::KeyUp, "escape"});
    frames(1);
    EXPECT_EQ(h->MouseToggle, hidden);
    EXPECT_EQ(engine.app().cursorLocked, hidden);
    EXPECT_EQ(engine.app().cursorVisible, !hidden);
  }
}

}  // namespace
}  // namespace spawner_test

namespace spawner_test {
namespace {

// The tip sits in the lower right corner: left at width - 315, top at height - 435, 320 x 282;
// H hides it and shows it again.
TEST_F(SpawnerWorld, TheTipCardTogglesWithH) {
  gui::install(engine);
  engine.app().setScreenSize(1280, 720);
  auto* tip = createObject("Tip")->addComponent<ShowTip>();
  // The 4 x 4 texture shows that the card's drawn size doesn't come from the image.
  tip->tip = std::make_shared<render::Texture>(4, 4);
  // Counts the texture records and checks each one's place, here left 965 and top 285. Expecting
  // exactly 1 after several frames also requires that records don't pile up from frame to frame.
  auto tipsDrawn = [] {
    int n = 0;
    for (const auto& r : gui::records()) {
      if (r.kind != gui::Record::Kind::Texture) continue;
      EXPECT_EQ(r.rect.x, 1280 - 315);
      EXPECT_EQ(r.rect.y, 720 - 435);
      EXPECT_EQ(r.rect.width, 320);
      EXPECT_EQ(r.rect.height, 282);
      ++n;
    }
    return n;
  };
  frames(1);
  EXPECT_EQ(tipsDrawn(), 1);
  // The number of cards expected after each press of H: hidden first, then back.
  for (int shown : {0, 1}) {
    engine.input().queue({InputEvent::Kind::KeyDown, "h"});
    frames(1);
    engine.input().queue({InputEvent::Kind::KeyUp, "h"});
    frames(1);
    EXPECT_EQ(tipsDrawn(), shown);
  }
}

}  // namespace
}  // namespace spawner_test
