// AttackController: the player's basic attack and skills. Each move clones its projectile after
// a cast time at the attack point (or at the ground under the pointer), hands the projectile the
// shooter's attack value, tag and object (BulletStatus::Setting), and keeps the character busy
// for its recovery; skills cost mana and cool down. Moves are filled from the game's item and
// skill records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/core/behaviour.h"
#include "engine/core/resources.h"

namespace engine::rpg {

class CharacterStatus;

enum class SpawnAt { FromPlayer, AtMouse };

struct AttackMove {
  std::string name;
  TemplateRef bullet;  // the projectile (nothing is fired without one)
  int32_t manaCost = 0;
  float castTime = 0.1f;  // from the press to the projectile [s]
  float recover = 0.3f;   // after the projectile, before the next move [s]
  float coolDown = 0;     // before the same move again [s]
  bool magic = false;     // uses the magic attack instead of the attack
  bool immobile = false;  // the character stands still while it casts and recovers
  SpawnAt spawn = SpawnAt::FromPlayer;
  Vec3 offset{};                      // added to the spawn point, in the character's frame
  std::string animatorTrigger;        // raised on the character's animator
  std::string animationState;         // or played on its clip-based animation
  TemplateRef castEffect;             // shown at the character when the cast begins
  std::string sendMsg;                // sent to the character when the projectile is fired
  std::vector<AttackMove> extraHits;  // fired one after another after this one
};

class AttackController : public Behaviour {
 public:
  AttackMove basicAttack;
  std::vector<AttackMove> skills;
  Ref<Object> attackPoint;  // where projectiles appear (default: this object, 1 unit up)
  Ref<anim::Animator> animator;
  Ref<anim::Animation> animation;
  // Input read each frame while `readInput`: the button for the basic attack, one key a skill.
  bool readInput = true;
  std::string attackButton = "Fire1";
  std::vector<std::string> skillKeys{"1", "2", "3", "4"};
  float mouseRange = 30;  // [world units] how far AtMouse moves may land
  Ref<Object> currentPet;
  // The main camera's object, kept across scene changes with the player.
  static Ref<Object> mainCamera;

  // Start a move; false when busy, dead, out of mana, cooling down or without a projectile.
  bool Attack();
  bool UseSkill(int index);
  bool busy() const { return busy_; }
  // Whether the move in progress holds the character still.
  bool immobile() const { return busy_ && immobile_; }
  float coolDownLeft(int index) const;  // [s]
  int movesFired() const { return fired_; }
  // The last projectile fired (absent once it is gone).
  Object* lastProjectile() const { return last_.get(); }

  void onUpdate() override;
  std::string summary() const override;
  const OperationTable* operations() const override;

 private:
  bool begin(const AttackMove& m, int skill);
  Routine perform(AttackMove m);
  void fire(const AttackMove& m);
  bool busy_ = false, immobile_ = false;
  std::vector<double> readyAt_;  // per skill: the scaled time it may be used again
  int fired_ = 0;
  Ref<Object> last_;
};

}  // namespace engine::rpg
