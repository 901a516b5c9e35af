// A colour gradient: colour keys and alpha keys over t in [0, 1], evaluated by blending between
// neighbouring keys (or holding each key's value up to it, in Fixed mode). A new gradient runs
// from opaque white to opaque white.
#pragma once

#include <vector>

#include "engine/core/math.h"

namespace engine {

struct GradientColorKey {
  Color color = Color::white();  // alpha ignored
  float time = 0;                // [0, 1]
};

struct GradientAlphaKey {
  float alpha = 1;
  float time = 0;  // [0, 1]
};

enum class GradientMode { Blend, Fixed };

class Gradient {
 public:
  static constexpr size_t kMaxKeys = 8;
  GradientMode mode = GradientMode::Blend;

  Gradient();
  // Replaces the keys: times are clamped to [0, 1] and sorted; keys beyond kMaxKeys are dropped
  // with a log line; an empty list keeps one opaque white key.
  void setKeys(std::vector<GradientColorKey> colors, std::vector<GradientAlphaKey> alphas);
  const std::vector<GradientColorKey>& colorKeys() const { return colors_; }
  const std::vector<GradientAlphaKey>& alphaKeys() const { return alphas_; }
  // The colour at t (clamped to [0, 1]; non-finite reads as 0).
  Color evaluate(float t) const;

 private:
  std::vector<GradientColorKey> colors_;
  std::vector<GradientAlphaKey> alphas_;
};

}  // namespace engine
