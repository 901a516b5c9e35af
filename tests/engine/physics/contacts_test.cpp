// Contact calls across frames: trigger and collision sequences for dynamic, kinematic and
// deactivated bodies, callbacks that switch things off, ignored pairs and layers.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"

namespace engine {
namespace {

// Records every contact call as "<frame>:<hook>:<other object>".
class Spy : public Behaviour {
 public:
  std::vector<std::string> calls;
  std::function<void(const char*, Collider&)> react;
  void note(const char* hook, Collider& other) {
    calls.push_back(
        fmt::format("{}:{}:{}", engine::time().frameCount, hook, other.object().name()));
    if (react) react(hook, other);
  }
  void onTriggerEnter(Collider& o) override { note("TE", o); }
  void onTriggerStay(Collider& o) override { note("TS", o); }
  void onTriggerExit(Collider& o) override { note("TX", o); }
  void onCollisionEnter(const Collision& c) override {
    last = c;
    note("CE", *c.collider);
  }
  void onCollisionStay(const Collision& c) override {
    last = c;
    note("CS", *c.collider);
  }
  void onCollisionExit(const Collision& c) override { note("CX", *c.collider); }
  int count(const std::string& hook) const {
    int n = 0;
    for (auto& c : calls) n += c.find(":" + hook + ":") != std::string::npos;
    return n;
  }
  // The hooks in order with runs of the same hook folded: "TE TS* TX".
  std::string shape() const {
    std::string out, prev;
    for (auto& c : calls) {
      const auto a = c.find(':'), b = c.find(':', a + 1);
      std::string hook = c.substr(a + 1, b - a - 1);
      if (hook == prev) {
        if (out.back() != '*') out += '*';
        continue;
      }
      if (!out.empty()) out += ' ';
      out += hook;
      prev = hook;
    }
    return out;
  }
  Collision last;
};

class Contacts : public testing::Test {
 protected:
  void SetUp() override { physics::resetLayers(); }
  void TearDown() override { physics::resetLayers(); }
  Object* box(const char* name, Vec3 pos, Vec3 size, bool trigger = false) {
    Object* o = createObject(name);
    o->transform().setPosition(pos);
    auto* c = o->addComponent<BoxCollider>();
    c->setSize(size);
    c->setIsTrigger(trigger);
    return o;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame(0.02f);
  }
  Engine engine;
  physics::PhysicsWorld& world = physics::install(engine);
};

TEST_F(Contacts, KinematicBodyCrossingATriggerEntersStaysAndExitsOnce) {
  Object* zone = box("Zone", {0, 0, 0}, {2, 2, 2}, true);
  auto* zoneSpy = zone->addComponent<Spy>();
  Object* mover = box("Mover", {-5, 0, 0}, {0.5f, 0.5f, 0.5f});
  auto* rb = mover->addComponent<Rigidbody>();
  rb->setIsKinematic(true);
  auto* moverSpy = mover->addComponent<Spy>();
  // 0.3 per frame from x = -5: overlapping (|x| < 1.25) at x = -1.1, -0.8, ..., 1.0.
  for (int f = 0; f < 40; ++f) {
    mover->transform().setPosition({-5 + 0.3f * float(f), 0, 0});
    engine.frame(0.02f);
  }
  EXPECT_EQ(zoneSpy->shape(), "TE TS* TX");
  EXPECT_EQ(moverSpy->shape(), "TE TS* TX");
  EXPECT_EQ(zoneSpy->count("TE"), 1);
  EXPECT_EQ(zoneSpy->count("TX"), 1);
  EXPECT_EQ(zoneSpy->count("TE") + zoneSpy->count("TS"), 8)
      << testing::PrintToString(zoneSpy->calls);
  EXPECT_EQ(moverSpy->calls.front().substr(moverSpy->calls.front().find(':')), ":TE:Zone");
  EXPECT_EQ(world.touchingPairCount(), 0u);
}

TEST_F(Contacts, KinematicBodiesMeetOnlyWhereTheirLayerSaysSo) {
  // A kinematic herd overlapping itself, a static wall and a trigger. Kept apart, the herd
  // meets only the trigger; a kinematic body on a layer with kinematic contacts (the player)
  // meets the herd and the wall; moving a herd member onto that layer lets it meet the wall.
  physics::setLayerName(8, "Player");
  physics::setKinematicContacts(8);
  Object* wall = box("Wall", {0, 0, 0}, {6, 2, 6});
  auto* wallSpy = wall->addComponent<Spy>();
  Object* zone = box("Zone", {0, 0, 0}, {6, 2, 6}, true);
  auto* zoneSpy = zone->addComponent<Spy>();
  auto kinematic = [&](const char* name, float x, float width) {
    Object* o = box(name, {x, 0, 0}, {width, 1, 1});
    o->addComponent<Rigidbody>()->setIsKinematic(true);
    return o->addComponent<Spy>();
  };
  Spy* a = kinematic("A", -0.5f, 1.5f);
  Spy* b = kinematic("B", 0.5f, 1.5f);
  Spy* player = kinematic("Player", 1.5f, 3);
  player->object().setLayer(8);
  frames(3);
  auto others = [](const Spy* s) {
    std::set<std::string> names;
    for (auto& c : s->calls) names.insert(c.substr(c.rfind(':') + 1) + c.substr(c.find(':'), 3));
    return testing::PrintToString(names);
  };
  EXPECT_EQ(others(a), R"({ "Player:CE", "Player:CS", "Zone:TE", "Zone:TS" })");
  EXPECT_EQ(others(b), R"({ "Player:CE", "Player:CS", "Zone:TE", "Zone:TS" })");
  EXPECT_EQ(others(player),
            R"({ "A:CE", "A:CS", "B:CE", "B:CS", "Wall:CE", "Wall:CS", "Zone:TE", "Zone:TS" })");
  EXPECT_EQ(others(wallSpy), R"({ "Player:CE", "Player:CS" })");
  EXPECT_EQ(zoneSpy->count("TE"), 3);
  a->object().setLayer(8);
  frames(2);
  EXPECT_EQ(others(wallSpy), R"({ "A:CE", "A:CS", "Player:CE", "Player:CS" })");
  EXPECT_EQ(others(b), R"({ "A:CE", "A:CS", "Player:CE", "Player:CS", "Zone:TE", "Zone:TS" })");
  EXPECT_EQ(a->count("TE"), 1);  // rebuilt in its new group, it stayed in the zone throughout
  EXPECT_EQ(a->count("TX"), 0);
}

TEST_F(Contacts, FallingBodyThroughATriggerAndOntoTheGround) {
  Object* ground = box("Ground", {0, -0.5f, 0}, {20, 1, 20});
  auto* groundSpy = ground->addComponent<Spy>();
  Object* zone = box("Zone", {0, 3, 0}, {4, 1, 4}, true);
  auto* zoneSpy = zone->addComponent<Spy>();
  Object* ball = createObject("Ball");
  ball->transform().setPosition({0, 6, 0});
  ball->addComponent<SphereCollider>()->setRadius(0.5f);
  ball->addComponent<Rigidbody>();
  auto* ballSpy = ball->addComponent<Spy>();
  frames(150);
  EXPECT_EQ(zoneSpy->shape(), "TE TS* TX");
  EXPECT_EQ(groundSpy->shape(), "CE CS*");
  EXPECT_EQ(ballSpy->shape(), "TE TS* TX CE CS*");
  // At rest on the ground, the ball's pose was written back to its object.
  EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.03f);
  EXPECT_EQ(ballSpy->last.collider.get(), ground->getComponent<Collider>());
  ASSERT_FALSE(ballSpy->last.contacts.empty());
  EXPECT_NEAR(ballSpy->last.contacts[0].normal.y, 1, 1e-3f);  // from the ground towards the ball
  EXPECT_NEAR(groundSpy->last.contacts[0].normal.y, -1, 1e-3f);
  // Taking the ball away ends the collision.
  ball->transform().setPosition({0, 10, 0});
  ball->getComponent<Rigidbody>()->setVelocity({});
  frames(1);
  EXPECT_EQ(groundSpy->shape(), "CE CS* CX");
}

TEST_F(Contacts, DeactivatedOrDestroyedInsideATriggerExitsAtOnce) {
  Object* zone = box("Zone", {0, 0, 0}, {4, 4, 4}, true);
  auto* zoneSpy = zone->addComponent<Spy>();
  Object* visitor = box("Visitor", {0, 0, 0}, {1, 1, 1});
  visitor->addComponent<Rigidbody>()->setUseGravity(false);
  frames(3);
  EXPECT_EQ(zoneSpy->shape(), "TE TS*");
  visitor->setActive(false);
  EXPECT_EQ(zoneSpy->shape(), "TE TS* TX");  // from inside setActive
  frames(3);
  EXPECT_EQ(zoneSpy->shape(), "TE TS* TX");
  visitor->setActive(true);
  frames(3);
  EXPECT_EQ(zoneSpy->shape(), "TE TS* TX TE TS*");
  // Disabling only the collider counts as leaving too.
  visitor->getComponent<BoxCollider>()->setEnabled(false);
  EXPECT_EQ(zoneSpy->shape(), "TE TS* TX TE TS* TX");
  visitor->getComponent<BoxCollider>()->setEnabled(true);
  frames(1);
  destroy(visitor);
  const size_t before = zoneSpy->calls.size();
  frames(1);  // destroyed at the end of this frame
  ASSERT_GT(zoneSpy->calls.size(), before);
  EXPECT_EQ(zoneSpy->calls.back().substr(zoneSpy->calls.back().find(':')), ":TX:Visitor");
  frames(2);
  EXPECT_EQ(zoneSpy->calls.back().substr(zoneSpy->calls.back().find(':')), ":TX:Visitor");
  EXPECT_EQ(zoneSpy->count("TE"), zoneSpy->count("TX"));
}

TEST_F(Contacts, CallbacksThatSwitchEitherSideOffAreSafe) {
  // The zone destroys every visitor on entry; the visitor's second behaviour deactivates the
  // zone when it is told about it. Calls stop where a side has gone, and enter and exit stay
  // paired on every behaviour.
  Object* zone = box("Zone", {0, 0, 0}, {4, 4, 4}, true);
  auto* zoneSpy = zone->addComponent<Spy>();
  zoneSpy->react = [](const char* hook, Collider& other) {
    if (std::string(hook) == "TE") other.object().setActive(false);
  };
  auto* zoneSpy2 = zone->addComponent<Spy>();
  std::vector<Spy*> visitorSpies;
  for (int i = 0; i < 5; ++i) {
    Object* v = box("V", {float(i) * 0.6f - 1.2f, 0, 0}, {0.5f, 0.5f, 0.5f});
    v->addComponent<Rigidbody>()->setUseGravity(false);
    auto* s1 = v->addComponent<Spy>();
    auto* s2 = v->addComponent<Spy>();
    s1->react = [zone](const char* hook, Collider&) {
      if (std::string(hook) == "TE") zone->setActive(false);
    };
    visitorSpies.push_back(s1);
    visitorSpies.push_back(s2);
  }
  frames(3);
  zone->setActive(true);
  frames(3);
  for (Spy* s : {zoneSpy, zoneSpy2}) EXPECT_EQ(s->count("TE"), s->count("TX")) << s->shape();
  for (Spy* s : visitorSpies) EXPECT_EQ(s->count("TE"), s->count("TX")) << s->shape();
  // Whichever side heard first switched the other off: someone heard of an entry.
  int entries = zoneSpy->count("TE");
  for (Spy* s : visitorSpies) entries += s->count("TE");
  EXPECT_GE(entries, 1);
}

TEST_F(Contacts, AThrowingCallbackIsLoggedAndTheOthersStillRun) {
  Object* zone = box("Zone", {0, 0, 0}, {4, 4, 4}, true);
  auto* thrower = zone->addComponent<Spy>();
  thrower->react = [](const char*, Collider&) { throw std::runtime_error("boom"); };
  auto* after = zone->addComponent<Spy>();
  Object* visitor = box("Visitor", {0, 0, 0}, {1, 1, 1});
  visitor->addComponent<Rigidbody>()->setUseGravity(false);
  auto* visitorSpy = visitor->addComponent<Spy>();
  LogCapture log;
  frames(2);
  EXPECT_EQ(after->shape(), "TE TS");
  EXPECT_EQ(visitorSpy->shape(), "TE TS");
  EXPECT_TRUE(log.contains("Exception in Spy.onTriggerEnter on \"Zone\": boom"));
  EXPECT_EQ(log.count("boom"), 2);
}

TEST_F(Contacts, IgnoredPairsAndLayersFallThrough) {
  Object* ground = box("Ground", {0, -0.5f, 0}, {20, 1, 20});
  Object* a = box("A", {-3, 2, 0}, {1, 1, 1});
  Object* b = box("B", {0, 2, 0}, {1, 1, 1});
  Object* c = box("C", {3, 2, 0}, {1, 1, 1});
  for (Object* o : {a, b, c}) o->addComponent<Rigidbody>();
  auto* spy = b->addComponent<Spy>();
  world.ignoreCollision(*b->getComponent<Collider>(), *ground->getComponent<Collider>());
  EXPECT_TRUE(
      world.isIgnoringCollision(*ground->getComponent<Collider>(), *b->getComponent<Collider>()));
  c->setLayer(9);
  physics::ignoreLayerCollision(9, 0);
  frames(60);
  EXPECT_NEAR(a->transform().position().y, 0.5f, 0.05f);
  EXPECT_LT(b->transform().position().y, -1.0f);
  EXPECT_LT(c->transform().position().y, -1.0f);
  EXPECT_TRUE(spy->calls.empty());
  // An ignored pair that touches stops touching without calls; undoing it brings it back.
  a->getComponent<Rigidbody>();
  auto* spyA = a->addComponent<Spy>();
  frames(2);
  EXPECT_EQ(spyA->shape(), "CS*");
  world.ignoreCollision(*a->getComponent<Collider>(), *ground->getComponent<Collider>());
  frames(20);
  EXPECT_EQ(spyA->shape(), "CS*");
  EXPECT_LT(a->transform().position().y, 0.0f);
  a->transform().setPosition({-3, 2, 0});
  a->getComponent<Rigidbody>()->setVelocity({});
  world.ignoreCollision(*a->getComponent<Collider>(), *ground->getComponent<Collider>(), false);
  frames(60);
  EXPECT_NEAR(a->transform().position().y, 0.5f, 0.05f);
  EXPECT_EQ(spyA->shape(), "CS* CE CS*");
}

TEST_F(Contacts, ALayerChangedDuringPlayRulesTheOverlapsThatFollow) {
  // Two kinematic boxes wait beside a trigger, one on a layer the trigger's layer ignores; they
  // swap layers, then both move into the trigger: only the one now on a meeting layer enters.
  physics::ignoreLayerCollision(9, 0);
  Object* zone = box("Zone", {0, 0, 0}, {2, 2, 2}, true);
  auto* spy = zone->addComponent<Spy>();
  Object* was9 = box("Was9", {-6, 0, 0}, {0.5f, 0.5f, 0.5f});
  Object* was0 = box("Was0", {6, 0, 0}, {0.5f, 0.5f, 0.5f});
  was9->setLayer(9);
  for (Object* o : {was9, was0}) o->addComponent<Rigidbody>()->setIsKinematic(true);
  frames(2);
  was9->setLayer(0);
  was0->setLayer(9);
  was9->transform().setPosition({-0.3f, 0, 0});
  was0->transform().setPosition({0.3f, 0, 0});
  frames(2);
  EXPECT_EQ(spy->count("TE"), 1) << testing::PrintToString(spy->calls);
  ASSERT_FALSE(spy->calls.empty());
  EXPECT_NE(spy->calls.front().find(":TE:Was9"), std::string::npos) << spy->calls.front();
}

TEST_F(Contacts, ABodyOfTwoCollidersReportsTheOneThatTouches) {
  // Two boxes on one dynamic body, offset along x; the zone lies under the right-hand one.
  world.setGravity({});
  Object* zone = box("Zone", {2, 0, 0}, {1, 1, 1}, true);
  auto* zoneSpy = zone->addComponent<Spy>();
  std::vector<Collider*> entered;
  zoneSpy->react = [&](const char* hook, Collider& other) {
    if (std::string(hook) == "TE") entered.push_back(&other);
  };
  Object* body = createObject("Pair");
  body->transform().setPosition({0, 3, 0});
  auto* left = body->addComponent<BoxCollider>();
  left->setCenter({-2, 0, 0});
  auto* right = body->addComponent<BoxCollider>();
  right->setCenter({2, 0, 0});
  auto* rb = body->addComponent<Rigidbody>();
  rb->setFreezeRotation(true);
  rb->setVelocity({0, -2, 0});
  RaycastHit hit;
  ASSERT_TRUE(world.raycast({-2, 10, 0}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.colliderPtr(), left);
  ASSERT_TRUE(world.raycast({2, 10, 0}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.colliderPtr(), right);
  EXPECT_EQ(hit.rigidbody(), rb);
  auto found = world.overlapSphere({-2, 3, 0}, 0.2f);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], left);
  frames(120);
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_EQ(entered[0], right);
  EXPECT_EQ(zoneSpy->shape(), "TE TS* TX");
}

TEST_F(Contacts, ChildCollidersOfABodyDoNotHitTheirOwnBody) {
  Object* ground = box("Ground", {0, -0.5f, 0}, {20, 1, 20});
  (void)ground;
  Object* body = box("Body", {0, 3, 0}, {1, 1, 1});
  body->addComponent<Rigidbody>();
  Object* child = createObject("Sensor", body);
  child->addComponent<SphereCollider>()->setRadius(1.0f);  // overlaps its parent's box
  auto* spy = body->addComponent<Spy>();
  frames(100);
  // Came to rest on the ground, not pushed by its own child's sphere.
  EXPECT_NEAR(body->transform().position().y, 0.5f, 0.05f);
  for (auto& call : spy->calls) EXPECT_EQ(call.find("Sensor"), std::string::npos) << call;
}

}  // namespace
}  // namespace engine
