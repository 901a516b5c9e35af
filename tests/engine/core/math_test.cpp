/*
 * Checks the vector, quaternion, matrix and scalar helpers against known answers, and so fixes the
 * conventions other code relies on: angles in degrees, +Z forward, +Y up, and Euler turns applied
 * Z, then X, then Y. Rotations are judged by where they send a vector or by Quat's ==, and
 * computed floats mostly within a tolerance. Edge cases such as zero vectors, equal ends and
 * opposite directions have defined results here, so changing one changes the contract.
 */
#include <gtest/gtest.h>

#include "engine/core/math.h"

using namespace engine;

namespace {

// Checks each axis on its own, so a failure shows which one is off.
void expectNear(Vec3 a, Vec3 b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Turning `in` by `euler` must give `out`. For {90, 90, 0} and up, the X turn takes up to forward,
// then the Y turn takes forward to right.
struct TurnCase {
  Vec3 euler;
  Vec3 in;
  Vec3 out;
};

TEST(Math, EulerTurnsFollowTheLeftHandedConvention) {
  const TurnCase cases[] = {
      {{0, 90, 0}, Vec3::forward(), Vec3::right()},  // turning right
      {{0, -90, 0}, Vec3::forward(), Vec3::left()},
      {{90, 0, 0}, Vec3::forward(), Vec3::down()},  // looking down
      {{-90, 0, 0}, Vec3::forward(), Vec3::up()},
      {{0, 0, 90}, Vec3::right(), Vec3::up()},
      {{0, 180, 0}, Vec3::right(), Vec3::left()},
      // Z, then X, then Y: forward tilted down 90 then turned right 90 still points down.
      {{90, 90, 0}, Vec3::forward(), Vec3::down()},
      {{90, 90, 0}, Vec3::up(), Vec3::right()},
      {{0, 90, 90}, Vec3::right(), Vec3::up()},
      {{45, 0, 0}, Vec3::forward(), Vec3(0, -0.70710678f, 0.70710678f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.euler.x << "," << c.euler.y << "," << c.euler.z);
    expectNear(Quat::euler(c.euler) * c.in, c.out);
  }
}

TEST(Math, EulerAnglesReadBackInRange) {
  const Vec3 cases[][2] = {
      {{30, 45, 60}, {30, 45, 60}}, {{-30, 0, 0}, {330, 0, 0}},     {{0, -90, 0}, {0, 270, 0}},
      {{0, 360, 0}, {0, 0, 0}},     {{10, 380, -5}, {10, 20, 355}}, {{89, 10, 0}, {89, 10, 0}},
      {{0, 0, 0}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c[0].x << "," << c[0].y << "," << c[0].z);
    Vec3 back = Quat::euler(c[0]).eulerAngles();
    // This is a plain difference with no wrapping, so 359.999 read back for an expected 0 fails.
    // The looser tolerance is in degrees.
    expectNear(back, c[1], 2e-3f);
    for (float v : {back.x, back.y, back.z}) {
      EXPECT_GE(v, 0.0f);
      EXPECT_LT(v, 360.0f);
    }
  }
  // Straight down: only the sum of Y and Z turns is defined; the rotation must survive.
  for (Vec3 e : {Vec3{90, 30, 20}, Vec3{-90, 10, 50}, Vec3{120, 200, 10}}) {
    Quat q = Quat::euler(e);
    // Compares rotations, not angles, because one rotation has several spellings: {120, 200, 10}
    // is the same turn as {60, 20, 190}.
    EXPECT_TRUE(Quat::euler(q.eulerAngles()) == q);
  }
}

TEST(Math, QuaternionHelpers) {
  EXPECT_TRUE(Quat::lookRotation(Vec3::right()) == Quat::euler(0, 90, 0));
  EXPECT_TRUE(Quat::lookRotation(Vec3(0, 0, -5)) == Quat::euler(0, 180, 0));
  // Looking straight up leaves the roll about the view direction open, so only the forward
  // direction is checked.
  expectNear(Quat::lookRotation(Vec3::up()) * Vec3::forward(), Vec3::up());
  // A zero direction, like the zero axis below, gives no rotation rather than NaN.
  EXPECT_TRUE(Quat::lookRotation(Vec3::zero()) == Quat::identity());
  EXPECT_TRUE(Quat::angleAxis(90, Vec3::up()) == Quat::euler(0, 90, 0));
  EXPECT_TRUE(Quat::angleAxis(30, Vec3::zero()) == Quat::identity());
  EXPECT_TRUE(Quat::slerp(Quat::identity(), Quat::euler(0, 90, 0), 0.5f) == Quat::euler(0, 45, 0));
  EXPECT_TRUE(Quat::lerp(Quat::identity(), Quat::euler(0, 90, 0), 2.0f) == Quat::euler(0, 90, 0));
  EXPECT_NEAR(Quat::angle(Quat::identity(), Quat::euler(0, 0, 60)), 60.0f, 1e-3f);
  expectNear(Quat::fromToRotation(Vec3::forward(), Vec3::up()) * Vec3::forward(), Vec3::up());
  // Opposite vectors have no single shortest turn; any half turn about a perpendicular axis will
  // do, so only the result is checked.
  expectNear(Quat::fromToRotation(Vec3::forward(), Vec3::back()) * Vec3::forward(), Vec3::back());
  Quat q = Quat::euler(10, 20, 30);
  EXPECT_TRUE(q * q.inverse() == Quat::identity());
  expectNear((Mat4::trs({1, 2, 3}, q, {2, 2, 2}).inverse() * Mat4::trs({1, 2, 3}, q, {2, 2, 2}))
                 .multiplyPoint({4, 5, 6}),
             {4, 5, 6});
}

TEST(Math, ScalarHelpers) {
  struct Case {
    float current, target, expected;
  };
  // The result is the shorter way round, with its sign: 350 to 10 is +20, not -340. An exact half
  // turn gives +180 in either direction.
  for (auto c : {Case{350, 10, 20}, Case{10, 350, -20}, Case{0, 180, 180}, Case{0, -180, 180},
                 Case{720, 0, 0}, Case{-10, 10, 20}}) {
    EXPECT_NEAR(mathf::deltaAngle(c.current, c.target), c.expected, 1e-4f);
  }
  EXPECT_EQ(mathf::moveTowards(0, 10, 3), 3);
  EXPECT_EQ(mathf::moveTowards(9, 10, 3), 10);  // never overshoots
  EXPECT_EQ(mathf::moveTowards(0, -10, 3), -3);
  EXPECT_EQ(mathf::lerp(0, 10, 1.5f), 10);
  EXPECT_EQ(mathf::lerpUnclamped(0, 10, 1.5f), 15);
  // Equal ends would divide by zero; the answer is defined as 0.
  EXPECT_EQ(mathf::inverseLerp(2, 2, 5), 0);
  EXPECT_EQ(mathf::repeat(-1, 360), 359);
  // The target is 5 away, so a step of 2.5 stops halfway.
  expectNear(Vec3::moveTowards({0, 0, 0}, {3, 4, 0}, 2.5f), {1.5f, 2, 0});
  EXPECT_EQ(Vec3::moveTowards({0, 0, 0}, {3, 4, 0}, 9), Vec3(3, 4, 0));
  EXPECT_TRUE(Vec3(1, 2, 3) == Vec3(1, 2, 3.000001f));
  EXPECT_FALSE(Vec3(1, 2, 3) == Vec3(1, 2, 3.001f));
  EXPECT_NEAR(Vec3::angle(Vec3::forward(), Vec3::right()), 90.0f, 1e-4f);
  // Direction and length are blended separately: halfway round the quarter turn, with length 1.5
  // between 1 and 2.
  expectNear(Vec3::slerp({1, 0, 0}, {0, 0, 2}, 0.5f), Vec3(0.70710678f, 0, 0.70710678f) * 1.5f);

  // The damped angle reaches its target the shorter way round and settles there.
  float angle = 350, velocity = 0;
  float minSeen = 1000;
  // 240 steps of 1/60 s make 4 s, twenty times the smoothing time, which is ample to settle.
  for (int i = 0; i < 240; ++i) {
    angle = mathf::smoothDampAngle(angle, 10, velocity, 0.2f, 1.0f / 60.0f);
    minSeen = std::min(minSeen, angle);
  }
  // The angle is not wrapped on its way up, so it settles near 370; deltaAngle treats that as 10.
  // Wrapping it at 360 would make minSeen drop to about 0 and fail the next check.
  EXPECT_NEAR(mathf::deltaAngle(angle, 10), 0.0f, 1e-2f);
  EXPECT_GE(minSeen, 349.9f);  // went up through 360, never down through 180
}

TEST(Math, ProjectionMapsNearAndFarToClipDepth) {
  Mat4 p = Mat4::perspective(60, 16.0f / 9.0f, 0.5f, 100);
  EXPECT_NEAR(p.multiplyPoint({0, 0, 0.5f}).z, -1.0f, 1e-4f);
  EXPECT_NEAR(p.multiplyPoint({0, 0, 100}).z, 1.0f, 1e-4f);
  // With a 60 degree vertical view, the top edge at depth 10 is tan(30°) * 10, about 5.77 up, and
  // must land on y = 1 after the perspective divide.
  Vec3 edge = p.multiplyPoint({0, std::tan(30 * mathf::kDeg2Rad) * 10, 10});
  EXPECT_NEAR(edge.y, 1.0f, 1e-4f);
}

}  // namespace
