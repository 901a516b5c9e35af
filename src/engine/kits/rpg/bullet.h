// BulletStatus: what a projectile carries from its shooter — the damage total, the shooter's tag
// and object, the wall-impact effect, penetration and the one-shot explosion — and the contact
// rule that hurts characters by the tag pairs (see hurts() in stats.h).
//
// Set-up: whoever fires clones the projectile and calls Setting() at once, so the values are in
// place when the projectile's behaviours start (not yet at its creation).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/resources.h"

namespace engine::rpg {

class CharacterStatus;

// Explosion settings of a projectile.
struct BombHit {
  bool enable = false;  // explodes on its next hit; cleared by the explosion
  TemplateRef bombEffect;
  float bombRadius = 20;  // [world units]
};

class BulletStatus : public Behaviour {
 public:
  int32_t damage = 0;           // the damage total
  int32_t damagePercent = 100;  // of the shooter's attack value [percent]
  int32_t element = 0;
  std::string shooterTag = "Player";
  Ref<Object> shooter;
  TemplateRef hitEffect;
  bool penetrate = false;
  BombHit bombHit;
  // Layers the explosion's sphere looks at.
  uint32_t explosionMask = 0xffffffffu;

  // Hands over the shooter's attack value, tag and object: damage = attack x damagePercent / 100
  // (64-bit, clamped), doubled by the shooter's critical chance when the shooter is the player.
  void Setting(int32_t attack, std::string tag, Object* shooterObject);
  // The explosion, when enabled: the effect, then every character within bombRadius whose tag
  // pairs with the shooter's takes the damage once (however many colliders it has); then
  // enable is cleared. Returns how many characters it hurt.
  int ExplosionDamage();
  // Characters this projectile has hurt by contact.
  int contactHits() const { return int(hitByContact_.size()); }
  bool criticalHit() const { return critical_; }
  // Whether the projectile has hit and been destroyed (at the end of the frame): later contacts
  // of the same step are ignored. spend() does it.
  bool spent() const { return spent_; }
  void spend();

  // Contact: a collider whose tag pairs with the shooter's, on a living character, takes the
  // damage (each character once), the explosion runs, and a projectile that does not
  // penetrate is destroyed.
  void onTriggerEnter(Collider& other) override;
  std::string summary() const override;

 private:
  std::vector<Ref<CharacterStatus>> hitByContact_;
  bool critical_ = false, spent_ = false;
};

// The character status a collider belongs to: on its object or the nearest above it.
CharacterStatus* statusOf(Collider& collider);

}  // namespace engine::rpg
