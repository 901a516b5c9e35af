// Step hooks of the physics world: run once a step, after dynamic poses are written back and
// before the contact calls; removable, also from inside a hook.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/world_impl.h"

namespace engine {
namespace {

struct Toucher : Behaviour {
  std::vector<int>* log = nullptr;
  void onCollisionEnter(const Collision&) override { log->push_back(0); }
};

TEST(StepHooks, RunAfterWriteBackBeforeContactCallsAndCanBeRemoved) {
  Engine engine;
  auto* impl = PhysicsAccess::impl(physics::install(engine));
  createObject("Floor")->addComponent<BoxCollider>()->setSize({10, 1, 10});
  Object* ball = createObject("Ball");
  ball->transform().setPosition({0, 1.005f, 0});
  ball->addComponent<SphereCollider>();
  auto* rb = ball->addComponent<Rigidbody>();
  std::vector<int> calls;
  ball->addComponent<Toucher>()->log = &calls;

  float seenY = 0, seenDt = 0;
  int other = 0;
  const int first = impl->addStepHook([&](float dt) {
    calls.push_back(1);
    seenDt = dt;
    seenY = ball->transform().position().y;
  });
  other = impl->addStepHook([&](float) {
    calls.push_back(2);
    impl->removeStepHook(other);  // removes itself; the copy being run is unaffected
  });
  engine.frame(0.02f);
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 0}));
  EXPECT_FLOAT_EQ(seenDt, engine::time().fixedDeltaTime);
  EXPECT_FLOAT_EQ(seenY, ball->transform().position().y);  // the pose of this step
  EXPECT_LT(seenY, 1.005f);
  ASSERT_NE(impl->bulletBody(*rb), nullptr);
  EXPECT_FLOAT_EQ(float(impl->bulletBody(*rb)->getLinearVelocity().y()), rb->velocity().y);

  calls.clear();
  engine.frame(0.02f);
  EXPECT_EQ(calls, (std::vector<int>{1}));
  impl->removeStepHook(first);
  calls.clear();
  engine.frame(0.02f);
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace engine
