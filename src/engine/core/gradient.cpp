/*
 * Evaluates a gradient from two independent key lists, one for colour and one for alpha. Incoming
 * keys are first brought into a fixed form (at most eight, finite times in [0, 1], ascending, at
 * least one), and sampling relies on that form without checking it again.
 */
#include "engine/core/gradient.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"

namespace engine {

namespace {

template <typename Key>
void normalise(std::vector<Key>& keys, const Key& fallback, const char* what) {
  // The cut comes before the sort, so the survivors are the first in the caller's order, not the
  // earliest in time.
  if (keys.size() > Gradient::kMaxKeys) {
    log::warn("Gradient: {} {} keys given, the first {} kept", keys.size(), what,
              Gradient::kMaxKeys);
    keys.resize(Gradient::kMaxKeys);
  }
  for (Key& k : keys) k.time = std::isfinite(k.time) ? mathf::clamp01(k.time) : 0.0f;
  // Stable, so keys sharing a time keep the caller's order; two at 0.5 make a hard step there.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const Key& a, const Key& b) { return a.time < b.time; });
  if (keys.empty()) keys.push_back(fallback);
}

// Index of the first key at or after t, and the blend from the key before it.
template <typename Key, typename Get>
auto sample(const std::vector<Key>& keys, float t, GradientMode mode, Get get) {
  auto after = std::find_if(keys.begin(), keys.end(), [&](const Key& k) { return k.time >= t; });
  if (after == keys.end()) return get(keys.back(), keys.back(), 0.0f);
  if (after == keys.begin() || mode == GradientMode::Fixed) return get(*after, *after, 0.0f);
  const Key& before = *(after - 1);
  // With keys at 0.2 and 0.6, t = 0.3 gives 0.1 / 0.4, a blend of 0.25.
  const float span = after->time - before.time;
  return get(before, *after, span > 0 ? (t - before.time) / span : 1.0f);
}

}  // namespace

Gradient::Gradient() {
  colors_ = {{Color::white(), 0}, {Color::white(), 1}};
  alphas_ = {{1, 0}, {1, 1}};
}

void Gradient::setKeys(std::vector<GradientColorKey> colors, std::vector<GradientAlphaKey> alphas) {
  normalise(colors, GradientColorKey{}, "colour");
  normalise(alphas, GradientAlphaKey{}, "alpha");
  colors_ = std::move(colors);
  alphas_ = std::move(alphas);
}

Color Gradient::evaluate(float t) const {
  t = std::isfinite(t) ? mathf::clamp01(t) : 0.0f;
  Color c =
      sample(colors_, t, mode, [](const GradientColorKey& a, const GradientColorKey& b, float f) {
        return Color::lerp(a.color, b.color, f);
      });
  c.a = sample(alphas_, t, mode, [](const GradientAlphaKey& a, const GradientAlphaKey& b, float f) {
    return mathf::lerp(a.alpha, b.alpha, f);
  });
  return c;
}

}  // namespace engine
