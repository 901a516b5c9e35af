// CharacterStatus: a character's level, stats, health, mana and experience, its damage routine
// (amount and element, with a popup of the damage taken), its experience routine with level-ups
// and its death; and DamagePopup, the number that rises over a character that was hurt.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/resources.h"
#include "engine/kits/rpg/stats.h"
#include "engine/ui/ui.h"

namespace engine::rpg {

inline constexpr int kElementCount = 8;  // element 0 is the plain element

class CharacterStatus : public Behaviour {
 public:
  std::string characterName;
  int32_t level = 1;
  StatusParam status;                         // base stats
  StatusParam equipStatus{0, 0, 0, 0, 0, 0};  // added by equipment
  Resist statusResist, equipResist;
  HiddenStat hiddenStatus;
  int32_t health = 100, mana = 100;
  int32_t exp = 0;
  int32_t maxExp = 100;  // experience of the next level [Limit: >= 1]
  // Each level-up: the threshold grows by this share [percent] and the stats by levelUp.
  int32_t expGrowthPercent = 125;
  StatusParam levelUp{2, 1, 2, 1, 20, 10};
  // Damage taken per element [percent of the amount]; elements outside the table count as 0.
  std::array<int32_t, kElementCount> elementEffective{100, 100, 100, 100, 100, 100, 100, 100};
  // Percent chance that a player's projectile fired by this character strikes twice as hard.
  int32_t criticalChance = 0;
  // Name of the scene object where this character enters the next scene.
  std::string spawnPointName;
  Ref<Object> mainModel;
  // Left at the character's pose when it dies; the character's object is destroyed
  // `destroyDelay` seconds later unless `keepOnDeath`.
  TemplateRef deathBody;
  float destroyDelay = 2.0f;  // [s]
  bool keepOnDeath = false;
  // The popup over a hurt character.
  bool showPopup = true;
  float popupHeight = 2.0f;  // [world units] above the object
  Color popupColor = Color(1.0f, 0.92f, 0.55f);

  // Raised once when health reaches 0, and after each hit with the damage dealt.
  ui::Event<> onDeath;
  ui::Event<int> onDamaged;

  // Base plus equipment, each clamped.
  StatusParam totalStatus() const { return add(status, equipStatus); }
  Resist totalResist() const { return add(statusResist, equipResist); }
  int32_t totalMaxHealth() const { return std::max(1, totalStatus().maxHealth); }
  int32_t totalMaxMana() const { return std::max(0, totalStatus().maxMana); }
  bool dead() const { return dead_; }

  // The damage routine: `amount` less the defence (physical, element 0) or the magic defence
  // (other elements), times the element's share, at least 1; in 64 bits, clamped. Returns the
  // popup's text ("" when nothing was taken: a dead character, or an amount <= 0).
  std::string OnDamage(int32_t amount, int32_t element = 0);
  // Adds health and mana, held to the maxima (a dead character gains nothing).
  void Heal(int32_t hp, int32_t mp);
  bool UseMana(int32_t cost);
  // The experience routine: adds `amount` (> 0) and levels up while the total reaches maxExp.
  void GainEXP(int32_t amount);
  // The death routine (once): raises onDeath, leaves the death body, schedules the destroy.
  void Death();

  void onStart() override;
  std::string summary() const override;
  const OperationTable* operations() const override;

 private:
  bool dead_ = false;
};

// A number that rises and fades over the world point it was made at, drawn in the GUI pass
// through the main camera. Destroys itself after `duration`.
class DamagePopup : public Behaviour {
 public:
  std::string text;
  Color color = Color::white();
  float duration = 0.8f;   // [s]
  float riseSpeed = 1.5f;  // [world units/s]
  float fontSize = 26;     // [pixels]

  // Makes a popup object at `position`.
  static DamagePopup* spawn(Vec3 position, std::string text, Color color);
  void onStart() override;
  void onUpdate() override;
  void onGui() override;
  std::string summary() const override { return text; }

 private:
  float age_ = 0;
};

}  // namespace engine::rpg
