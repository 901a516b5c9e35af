/*
 * Checks curve evaluation against values worked out by hand, then how keys are stored, and last
 * the lookup that carries a cursor. The plain evaluate is settled first because the cursor test
 * uses it as its reference.
 */
#include "engine/anim/curve.h"

#include <gtest/gtest.h>

#include <cmath>

using engine::anim::AnimationCurve;
using engine::anim::Interp;
using engine::anim::Keyframe;

namespace {

TEST(AnimationCurve, KnownValues) {
  // The arguments are start time, start value, end time and end value: at 1.5, a quarter of the
  // way, the value is 10 + 10 / 4 = 12.5.
  const AnimationCurve linear = AnimationCurve::linear(1, 10, 3, 20);
  const AnimationCurve held = AnimationCurve::polyline({{0, 1}, {1, 5}, {2, 3}}, Interp::Constant);
  // Flat at both ends, which gives 3u² - 2u³: at 0.25 that is 0.1875 - 0.03125 = 0.15625.
  const AnimationCurve ease = AnimationCurve::easeInOut(0, 0, 1, 1);
  // Hermite with slope 2 leaving (0, 0) and slope 0 arriving at (2, 1).
  const AnimationCurve hermite({{0, 0, 0, 2, Interp::Smooth}, {2, 1, 0, 0, Interp::Smooth}});
  // The mode of a key governs the stretch that begins at it, so 1.5 still has the 1 of the middle
  // key and the value jumps to 5 at 2.
  const AnimationCurve mixed(
      {{0, 0, 0, 0, Interp::Linear}, {1, 1, 0, 0, Interp::Constant}, {2, 5, 0, 0, Interp::Linear}});
  struct Case {
    const char* what;
    const AnimationCurve& curve;
    float t, value;
  };
  const Case cases[] = {
      {"linear before", linear, 0.0f, 10.0f},
      {"linear start", linear, 1.0f, 10.0f},
      {"linear quarter", linear, 1.5f, 12.5f},
      {"linear middle", linear, 2.0f, 15.0f},
      {"linear end", linear, 3.0f, 20.0f},
      {"linear after", linear, 9.0f, 20.0f},
      {"held first", held, 0.5f, 1.0f},
      {"held at key", held, 1.0f, 5.0f},
      {"held second", held, 1.99f, 5.0f},
      {"held last", held, 2.0f, 3.0f},
      {"ease start", ease, 0.0f, 0.0f},
      {"ease quarter", ease, 0.25f, 0.15625f},
      {"ease middle", ease, 0.5f, 0.5f},
      {"ease three quarters", ease, 0.75f, 0.84375f},
      {"ease end", ease, 1.0f, 1.0f},
      // u = 0.5, span 2: h00 0.5*0 + h10 0.125*2*2 + h01 0.5*1 + h11 (-0.125)*2*0 = 1.0
      {"hermite middle", hermite, 1.0f, 1.0f},
      {"mixed linear part", mixed, 0.5f, 0.5f},
      {"mixed held part", mixed, 1.5f, 1.0f},
      {"mixed end", mixed, 2.0f, 5.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.curve.evaluate(c.t), c.value, 1e-5f) << c.what;
}

TEST(AnimationCurve, SmoothPassesThroughItsPointsAndIsFlatAtTheEnds) {
  // The last gap is twice as long as the others, so slopes that ignored the spacing of the keys
  // would show.
  const std::vector<std::pair<float, float>> pts = {{0, 0}, {1, 2}, {2, 0}, {4, 4}};
  const AnimationCurve c = AnimationCurve::smooth(pts);
  for (auto [t, v] : pts) EXPECT_NEAR(c.evaluate(t), v, 1e-6f) << t;
  // A start that headed straight for the next point, with slope 2, would be at 0.02 here.
  EXPECT_NEAR(c.evaluate(0.01f), 0.0f, 1e-3f);
  // Interior slopes are Catmull-Rom: (next - previous) / span.
  EXPECT_FLOAT_EQ(c.keys()[1].outTangent, 0.0f);
  // From (4 - 2) / (4 - 1), the neighbours of the key at 2.
  EXPECT_FLOAT_EQ(c.keys()[2].outTangent, 2.0f / 3.0f);
  const float h = 1e-3f;
  // Measured across the key, so the slopes arriving and leaving both have to match the tangent.
  EXPECT_NEAR((c.evaluate(2 + h) - c.evaluate(2 - h)) / (2 * h), 2.0f / 3.0f, 1e-2f);
}

TEST(AnimationCurve, KeysAreSortedAndBadKeysDropped) {
  AnimationCurve c;
  // A curve without keys evaluates to 0.
  EXPECT_EQ(c.evaluate(1.0f), 0.0f);
  c.addKey({2, 20});
  c.addKey({0, 0});
  c.addKey({1, 10});
  c.addKey({1, 11});  // replaces the key at 1
  c.addKey({NAN, 5});
  c.addKey({3, INFINITY});
  ASSERT_EQ(c.keys().size(), 3u);
  EXPECT_EQ(c.keys()[1].value, 11.0f);
  // Half way between 0 and the replaced value 11; the old 10 would give 5.
  EXPECT_NEAR(c.evaluate(0.5f), 5.5f, 1e-6f);
  EXPECT_EQ(c.evaluate(NAN), 0.0f);
  // The key at 3 had an infinite value and was dropped, so it does not extend the curve.
  EXPECT_EQ(c.endTime(), 2.0f);
}

TEST(AnimationCurve, ACursorGivesTheSameValuesInAnyOrderOfTimes) {
  const AnimationCurve c =
      AnimationCurve::smooth({{0, 0}, {0.25f, 2}, {0.5f, -1}, {1, 3}, {1.5f, 0}, {2, 1}});
  // Forwards in small steps, backwards, jumps both ways, exact key times, outside the keys, NaN;
  // and a cursor left past the end by a longer curve.
  const float times[] = {0.0f, 0.1f,  0.2f, 0.25f, 0.3f, 0.9f, 1.0f, 1.01f, 0.6f, 0.26f, 0.24f,
                         1.9f, 0.05f, 2.0f, 3.0f,  -1.f, 1.5f, NAN,  1.49f, 0.5f, 0.49f};
  // A fresh cursor, one in the middle, and one far beyond the six keys.
  for (uint32_t start : {0u, 3u, 99u}) {
    // Carried through all the times, so each lookup starts from wherever the one before left it.
    uint32_t cursor = start;
    for (float t : times) {
      const float want = c.evaluate(t);
      // Compared exactly, since a cursor may only change how the segment is found. NaN can be in
      // the list because it evaluates to 0.
      EXPECT_EQ(c.evaluate(t, cursor), want) << "t " << t << " from cursor " << start;
    }
  }
}

}  // namespace
