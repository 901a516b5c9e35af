// Gradient evaluation against known answers: default, blend between keys, fixed steps, keys
// given out of order or out of range.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/gradient.h"
#include "engine/core/log.h"

using namespace engine;

namespace {

TEST(Gradient, EvaluatesKnownAnswers) {
  Gradient g;
  EXPECT_EQ(g.evaluate(0.3f), Color::white()) << "a new gradient is opaque white";

  // Keys out of order and past the ends: sorted and clamped.
  g.setKeys({{Color(0, 0, 1), 1.5f}, {Color(1, 0, 0), 0}, {Color(0, 1, 0), 0.5f}},
            {{0, 0}, {1, 1}});
  struct Case {
    GradientMode mode;
    float t;
    Color want;
  };
  const Case cases[] = {
      {GradientMode::Blend, 0, Color(1, 0, 0, 0)},
      {GradientMode::Blend, 0.25f, Color(0.5f, 0.5f, 0, 0.25f)},
      {GradientMode::Blend, 0.5f, Color(0, 1, 0, 0.5f)},
      {GradientMode::Blend, 0.75f, Color(0, 0.5f, 0.5f, 0.75f)},
      {GradientMode::Blend, 2, Color(0, 0, 1, 1)},
      {GradientMode::Blend, -1, Color(1, 0, 0, 0)},
      {GradientMode::Blend, NAN, Color(1, 0, 0, 0)},
      // Fixed: each key's value holds up to (and at) its time.
      {GradientMode::Fixed, 0.25f, Color(0, 1, 0, 1)},
      {GradientMode::Fixed, 0.5f, Color(0, 1, 0, 1)},
      {GradientMode::Fixed, 0.51f, Color(0, 0, 1, 1)},
  };
  for (const Case& c : cases) {
    g.mode = c.mode;
    Color got = g.evaluate(c.t);
    EXPECT_NEAR(got.r, c.want.r, 1e-5f) << c.t;
    EXPECT_NEAR(got.g, c.want.g, 1e-5f) << c.t;
    EXPECT_NEAR(got.b, c.want.b, 1e-5f) << c.t;
    EXPECT_NEAR(got.a, c.want.a, 1e-5f) << c.t;
  }
}

TEST(Gradient, KeepsAtMostEightKeysAndNeverNone) {
  LogCapture log;
  Gradient g;
  std::vector<GradientColorKey> many(10, {Color::black(), 0.5f});
  g.setKeys(many, {});
  EXPECT_EQ(g.colorKeys().size(), Gradient::kMaxKeys);
  EXPECT_EQ(log.count("keys given"), 1);
  ASSERT_EQ(g.alphaKeys().size(), 1u);
  EXPECT_FLOAT_EQ(g.evaluate(0.9f).a, 1.0f);
}

}  // namespace
