// Drawing between physics steps: a body stepped at 50 Hz and drawn at 60 frames a second moves
// by the same distance every frame when it interpolates, and judders when it does not; moving
// its object still teleports it.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"

namespace engine {
namespace {

struct Glider {
  Engine engine;
  Rigidbody* rb;
  explicit Glider(bool interpolate) {
    physics::install(engine);
    Object* o = createObject("Glider");
    o->addComponent<SphereCollider>();
    rb = o->addComponent<Rigidbody>();
    rb->setUseGravity(false);
    rb->setInterpolate(interpolate);
    rb->setVelocity({0, 0, 12});
  }
  // The largest and smallest distance moved in one frame over `frames` frames at 60 a second.
  std::pair<float, float> frameSteps(int frames) {
    float lo = 1e9f, hi = 0;
    float z = rb->transform().position().z;
    for (int i = 0; i < frames; ++i) {
      engine.frame(1.0f / 60);
      const float now = rb->transform().position().z;
      lo = std::min(lo, now - z);
      hi = std::max(hi, now - z);
      z = now;
    }
    return {lo, hi};
  }
};

TEST(Interpolation, A50HzBodyDrawnAt60FramesMovesEvenlyOnlyWhenItInterpolates) {
  const float perFrame = 12.0f / 60;
  {
    Glider g(true);
    g.frameSteps(10);  // past the first steps
    auto [lo, hi] = g.frameSteps(120);
    EXPECT_NEAR(lo, perFrame, 0.01f);
    EXPECT_NEAR(hi, perFrame, 0.01f);
  }
  {
    Glider g(false);
    g.frameSteps(10);
    auto [lo, hi] = g.frameSteps(120);
    EXPECT_NEAR(lo, 0, 1e-4f) << "frames without a step";
    EXPECT_NEAR(hi, 12.0f / 50, 1e-4f);
  }
}

TEST(Interpolation, TheSimulationIsUnchangedAndMovingTheObjectStillTeleports) {
  Glider smooth(true), plain(false);
  for (int i = 0; i < 50; ++i) {
    smooth.engine.frame(0.02f);  // a step every frame: nothing in between to show
    plain.engine.frame(0.02f);
  }
  // Drawn one step behind the simulation, which itself goes on as it would.
  EXPECT_NEAR(smooth.rb->transform().position().z, plain.rb->transform().position().z - 12 * 0.02f,
              1e-4f);
  EXPECT_NEAR(smooth.rb->velocity().z, 12, 1e-4f);
  smooth.frameSteps(7);
  smooth.rb->transform().setPosition({5, 0, 100});
  smooth.engine.frame(1.0f / 60);
  smooth.engine.frame(1.0f / 60);
  const Vec3 p = smooth.rb->transform().position();
  EXPECT_NEAR(p.x, 5, 1e-4f);
  EXPECT_NEAR(p.z, 100, 0.5f) << "teleported, not drawn back towards the old place";
  EXPECT_GE(p.z, 100);
}

}  // namespace
}  // namespace engine
