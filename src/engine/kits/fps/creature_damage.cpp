/*
 * Takes hits off a creature's points, plays the hit or death sound and raises the death event on
 * the hit that crosses zero; scene content reaches the same path through the ApplyDamage
 * operation.
 */
#include "engine/kits/fps/creature_damage.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/kits/fps/effects.h"

namespace engine::fps {

bool CreatureDamage::applyDamage(float amount) {
  if (!std::isfinite(amount) || amount < 0) return false;
  ++hits_;
  // Read before the subtraction, so hits on a body already at 0 still count but neither sound nor
  // kill again.
  const bool wasAlive = hitPoints > 0;
  hitPoints -= amount;
  auto* src = getComponent<audio::AudioSource>();
  if (wasAlive && hitPoints <= 0) {
    playEffect(src, deathClip);
    onDeath.invoke();
    return true;
  }
  if (wasAlive) playEffect(src, hitClip, 0.6f);
  return false;
}

std::string CreatureDamage::summary() const {
  return fmt::format("hp={}", hitPoints);
}

const OperationTable* CreatureDamage::operations() const {
  static const auto t = OperationTable::of<CreatureDamage>({
      {"ApplyDamage",
       std::function<void(CreatureDamage&, const Value&)>([](CreatureDamage& d, const Value& v) {
         float a = 0;
         if (convertValue(v, a)) d.applyDamage(a);
       })},
  });
  return &t;
}

}  // namespace engine::fps
