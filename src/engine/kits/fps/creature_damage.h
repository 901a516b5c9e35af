#pragma once

#include <string>

#include "engine/audio/audio.h"
#include "engine/core/behaviour.h"
#include "engine/ui/ui.h"

namespace engine::fps {

// CreatureDamage: a creature's hit points and its death event.
class CreatureDamage : public Behaviour {
 public:
  float hitPoints = 100;
  audio::AudioClipRef hitClip, deathClip;
  // Raised once per creature: when a hit takes the points from above 0 to 0 or below. Scene
  // content binds operations of other objects to it (kill counters).
  ui::Event<> onDeath;

  bool dead() const { return hitPoints <= 0; }
  // Takes `amount` off the points (non-finite or negative amounts are ignored). Returns
  // whether this hit killed the creature.
  bool applyDamage(float amount);
  int hitsTaken() const { return hits_; }
  std::string summary() const override;
  const OperationTable* operations() const override;

 private:
  int hits_ = 0;
};

}  // namespace engine::fps
