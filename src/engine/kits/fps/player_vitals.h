#pragma once

#include <string>

#include "engine/audio/audio.h"
#include "engine/core/behaviour.h"
#include "engine/ui/ui.h"

namespace engine::fps {

// PlayerVitals: the player's hit points.
class PlayerVitals : public Behaviour {
 public:
  float maxHitPoints = 100;
  float hitPoints = 100;  // current [0, maxHitPoints]
  audio::AudioClipRef hurtClip, deathClip;
  // Raised once, when a hit takes the points from above 0 to 0.
  ui::Event<> onDeath;

  bool dead() const { return hitPoints <= 0; }
  // Takes `amount` (>= 0; other values are ignored) off the points, held at 0.
  void takeDamage(float amount);
  // The scaled time of the last hit that took points (-inf before any).
  double lastDamageTime() const { return lastDamage_; }
  std::string summary() const override;
  const OperationTable* operations() const override;

 private:
  double lastDamage_ = -1e30;
};

}  // namespace engine::fps
