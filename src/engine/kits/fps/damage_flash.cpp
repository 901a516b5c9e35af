/*
 * Turns the time since the last hit and the share of points left into one opacity, then fills the
 * rectangle with it.
 */
#include "engine/kits/fps/damage_flash.h"

#include <algorithm>

#include "engine/core/engine.h"

namespace engine::fps {

float DamageFlash::alpha() const {
  const PlayerVitals* v = vitals.get();
  if (!v) return 0;
  float a = 0;
  const double since = time().time - v->lastDamageTime();
  if (fadeTime > 0 && since >= 0 && since < double(fadeTime))
    a = flashAlpha * (1 - float(since) / fadeTime);
  // The larger of the two wins, so the low-points red is a floor under the fading flash.
  if (v->maxHitPoints > 0 && v->hitPoints / v->maxHitPoints < lowShare) a = std::max(a, lowAlpha);
  return mathf::clamp01(a);
}

void DamageFlash::draw(gui::DrawList& dl, const ui::Rect& r, float) {
  const float a = alpha();
  if (a <= 0) return;
  Color c = color * tint;
  c.a *= a;
  dl.rect(r, c);
}

}  // namespace engine::fps
