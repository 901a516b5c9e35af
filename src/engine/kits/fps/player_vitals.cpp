/*
 * Takes damage off the hit points, then plays the hurt clip or, at 0, the death clip and raises
 * onDeath.
 */
#include "engine/kits/fps/player_vitals.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/core/engine.h"
#include "engine/kits/fps/effects.h"

namespace engine::fps {

void PlayerVitals::takeDamage(float amount) {
  // NaN, infinite and negative amounts change nothing, nor does a hit after death, which keeps
  // onDeath from being raised again.
  if (!std::isfinite(amount) || amount < 0 || hitPoints <= 0) return;
  hitPoints = std::max(0.0f, hitPoints - amount);
  // A hit of 0 leaves this time alone.
  if (amount > 0) lastDamage_ = time().time;
  auto* src = getComponent<audio::AudioSource>();
  if (hitPoints <= 0) {
    playEffect(src, deathClip);
    onDeath.invoke();
  } else {
    playEffect(src, hurtClip);
  }
}

std::string PlayerVitals::summary() const {
  return fmt::format("hp={}", hitPoints);
}

const OperationTable* PlayerVitals::operations() const {
  static const auto t =
      OperationTable::of<PlayerVitals>({{"TakeDamage", &PlayerVitals::takeDamage}});
  return &t;
}

}  // namespace engine::fps
