/*
 * Carries a projectile's damage from the shooter to the characters it meets. Setting fixes the
 * damage and the critical roll once, before any contact; onTriggerEnter then filters contacts by
 * tag, hurts the character, sets off the explosion and spends the projectile unless it penetrates.
 * Contact and explosion hits share the same damage value.
 */
#include "engine/kits/rpg/bullet.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/kits/rpg/stats.h"
#include "engine/kits/rpg/status.h"
#include "engine/physics/physics.h"

namespace engine::rpg {

CharacterStatus* statusOf(Collider& collider) {
  return collider.object().getComponentInParent<CharacterStatus>();
}

void BulletStatus::Setting(int32_t attack, std::string tag, Object* shooterObject) {
  shooterTag = std::move(tag);
  shooter = shooterObject;
  // An attack of 50 at 150 percent gives 75, and a critical hit makes it 150. A negative attack
  // counts as 0.
  damage = mulDiv(std::max(attack, 0), damagePercent, 100);
  critical_ = false;
  if (shooterTag != kPlayerTag || !shooterObject) return;
  if (auto* s = shooterObject->getComponent<CharacterStatus>();
      s && s->criticalChance > 0 && random().range(0, 100) < s->criticalChance) {
    critical_ = true;
    damage = clampInt(int64_t(damage) * 2);
  }
}

int BulletStatus::ExplosionDamage() {
  if (!bombHit.enable) return 0;
  bombHit.enable = false;  // first: a contact raised from inside cannot explode again
  const Vec3 at = transform().position();
  if (bombHit.bombEffect) instantiate(bombHit.bombEffect, at, transform().rotation());
  std::vector<Ref<CharacterStatus>> hurt;
  for (Collider* c :
       physics::overlapSphere(at, std::max(bombHit.bombRadius, 0.0f), explosionMask)) {
    if (!hurts(shooterTag, c->object().tag())) continue;
    CharacterStatus* s = statusOf(*c);
    if (!s || s->dead()) continue;
    // A character with several colliders turns up once for each, so repeats are dropped here.
    if (std::find(hurt.begin(), hurt.end(), Ref<CharacterStatus>(s)) != hurt.end()) continue;
    hurt.emplace_back(s);
  }
  // Damage after the search: a death destroys nothing before the end of the frame, but a
  // handler of onDamaged may change the scene.
  int n = 0;
  // A status that has gone since the search reads as null, and is neither hurt nor counted.
  for (auto& r : hurt)
    if (CharacterStatus* s = r.get()) {
      s->OnDamage(damage, element);
      ++n;
    }
  return n;
}

void BulletStatus::onTriggerEnter(Collider& other) {
  if (spent_) return;
  if (!hurts(shooterTag, other.object().tag())) return;
  CharacterStatus* s = statusOf(other);
  if (!s || s->dead()) return;
  const Ref<CharacterStatus> ref(s);
  if (std::find(hitByContact_.begin(), hitByContact_.end(), ref) != hitByContact_.end()) return;
  // Recorded before the damage, so a contact raised from inside OnDamage finds the character
  // already listed.
  hitByContact_.push_back(ref);
  s->OnDamage(damage, element);
  ExplosionDamage();
  if (!penetrate) spend();
}

void BulletStatus::spend() {
  // Destruction waits for the end of the frame; this flag stops further contacts until then.
  spent_ = true;
  destroy(&object());
}

std::string BulletStatus::summary() const {
  return fmt::format("damage={} shooter={}{}", damage, shooterTag, bombHit.enable ? " bomb" : "");
}

}  // namespace engine::rpg
