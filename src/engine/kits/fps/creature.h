#pragma once

#include <memory>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/behaviour.h"
#include "engine/kits/fps/creature_mover.h"
#include "engine/kits/fps/player_vitals.h"

namespace engine::fps {

class CreatureDamage;

// Creature: notices the player (tag "Player") within noticeRange, runs at them and bites when
// close. A wounded creature charges from any distance, `woundedSpeedFactor` times faster.
// Plays the states "Idle", "Run" (or "Move"), "Attack", "Hit" (a moment after each hit it
// survives), "Die" and, when `roarsBeforeCharge`, "Roar" (standing) before its first charge,
// on its Animation when it has them. Its animation's "Footstep" events play `stepClip`; one
// coming at the player from behind gives a warning call once within warningRange.
// Needs a CreatureDamage on the same object.
class Creature : public Behaviour {
 public:
  enum class State { Idle, Chase, Attack, Dead };
  float noticeRange = 60;    // [world units]
  float attackRange = 2.5f;  // [world units]
  float runSpeed = 6;        // [world units/s]
  float biteDamage = 10;
  float biteInterval = 1.2f;  // [s]
  // Noticed creatures chase until the player is this much further away than noticeRange.
  float loseRange = 30;
  float woundedSpeedFactor = 1.2f;
  float warningRange = 14;  // [world units]
  bool roarsBeforeCharge = false;
  audio::AudioClipRef biteClip, roarClip, stepClip, warningClip;
  bool wounded() const { return wounded_; }

  State state() const { return state_; }
  const char* stateName() const;
  // The hunt is over (a mission has ended): from now on it stands where it is, neither chasing
  // nor biting. It can still be killed.
  void standDown();
  bool stoodDown() const { return stoodDown_; }
  CreatureMover& mover();
  void setMover(std::unique_ptr<CreatureMover> m) { mover_ = std::move(m); }

  // An animation event: a foot comes down (volume [0, 1]).
  void footstep(float volume);
  void onStart() override;
  void onUpdate() override;
  std::string summary() const override;
  const OperationTable* operations() const override;

 private:
  void enter(State s);
  void playAnim(const char* name, float fade = 0.2f);
  // The state's own clip ("Run" while chasing, ...).
  const char* clipOf(State s) const;
  void reactToHits();
  // This object's CreatureDamage, looked up once (every frame reads it).
  CreatureDamage* damage();
  void warnFromBehind(const Object& player, Vec3 to, float dist);
  State state_ = State::Idle;
  std::unique_ptr<CreatureMover> mover_;
  Ref<Object> target_;
  Ref<PlayerVitals> targetVitals_;  // the target's, looked up when the target changes
  Ref<Object> targetView_;          // the target's "Head" child, when it has one
  Ref<CreatureDamage> damage_;
  float biteTimer_ = 0;
  int hitsSeen_ = 0;
  float hitLeft_ = 0, roarLeft_ = 0;  // [s]
  bool wounded_ = false, roared_ = false, warned_ = false, stoodDown_ = false;
};

}  // namespace engine::fps
