// MonsterAI: a hostile character that notices a target (tagged "Player" or "Ally") within
// detectRange, chases it over the nav mesh (its NavAgent, when the mesh is ready and it stands
// on it; straight over the ground otherwise), and attacks in range: a bullet template fired at
// its attack point, or a direct hit on the target's status. It loses a target beyond loseRange
// and stops once its own status is dead. Plays "Idle", "Run", "Attack", "Hit" and "Die" on its
// clip-based animation when it has them.
#pragma once

#include <memory>
#include <string>

#include "engine/anim/animation.h"
#include "engine/audio/audio.h"
#include "engine/core/behaviour.h"
#include "engine/core/resources.h"
#include "engine/kits/rpg/motor.h"

namespace engine::rpg {

class CharacterStatus;

class MonsterAI : public Behaviour {
 public:
  enum class State { Idle, Chase, Attack, Dead };
  float detectRange = 18;      // [world units]
  float loseRange = 30;        // [world units]
  float approachDistance = 2;  // attacks from this close [world units]
  float speed = 4;             // [world units/s]
  float turnSpeed = 360;       // [degrees/s]
  float attackCast = 0.3f;     // from the swing to the hit [s]
  float attackDelay = 1.0f;    // between attacks [s]
  TemplateRef bulletTemplate;
  Ref<Object> attackPoint;
  bool targetAllies = true;  // "Ally" characters are targets too
  Ref<anim::Animation> animation;
  // Played on the AudioSource beside it at each "Footstep" event of its clips.
  audio::AudioClipRef stepClip;

  // An animation event: a foot comes down (volume [0, 1]).
  void Footstep(float volume);
  const OperationTable* operations() const override;

  State state() const { return state_; }
  Object* target() const { return target_.get(); }
  int attacksLanded() const { return landed_; }
  CharacterMotor& motor();

  void onStart() override;
  void onUpdate() override;
  void onDisable() override;
  std::string summary() const override;

 private:
  Object* findTarget() const;
  void enter(State s);
  void play(const char* state, float fade = 0.15f);
  void face(Vec3 point, float dt);
  Routine swing();
  State state_ = State::Idle;
  Ref<Object> target_;
  Ref<CharacterStatus> status_;
  std::unique_ptr<CharacterMotor> motor_;
  float attackTimer_ = 0, repath_ = 0, hitLeft_ = 0;
  int lastHealth_ = -1, landed_ = 0;
  bool swinging_ = false;
};

}  // namespace engine::rpg
