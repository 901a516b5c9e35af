// The mission's objective and danger scripts (kill counter, goal zone, creature zone, health
// bar, fall-out zone, bomb-placing stage and points), the panel flow's per-mission set-up
// scripts (player start point, sniper missions, environment variant) and two sound helpers.
// They report to GameManager::instance.
//
// Sections: objectives and dangers; panel-flow set-up; sound.
#pragma once

#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/audio/audio.h"
#include "engine/core/behaviour.h"
#include "engine/render/components.h"
#include "engine/ui/ui.h"

// ---------------------------------------------------------------------------------------------
// Objectives and dangers
// ---------------------------------------------------------------------------------------------

// Kill counter: counts the deaths of the creatures bound to OnDieEnemy and completes the
// mission 3 s after the count reaches the target of the mission being played.
class LevelComplete : public engine::Behaviour {
 public:
  engine::Ref<engine::ui::Text> txtTarget;
  std::vector<int> levelEnemyDeadTarget;  // per mission index
  static inline int enemyDeadCount = 0;

  void OnDieEnemy();
  void LevelCompleted();
  void onStart() override;
  std::string summary() const override;
  const engine::OperationTable* operations() const override;

 private:
  // The current mission's target, or -1 (logged once) when the list has none for it.
  int target();
  void show();
  bool reported_ = false;
};

// Goal zone: the player entering it plays the arrival and completes the mission 7 s later.
class LevelCompleteTrigger : public engine::Behaviour {
 public:
  engine::audio::AudioClipRef exp;
  engine::Ref<engine::Object> expScene;

  void levelComplete();
  void onTriggerEnter(engine::Collider& other) override;
  const engine::OperationTable* operations() const override;
};

// Creature zone: a creature's body entering swaps scene1 for scene2 and shows the mission
// panel 5 s later.
class triggerEnemy : public engine::Behaviour {
 public:
  engine::Ref<engine::anim::Animator> fadeAnim;
  engine::Ref<engine::Object> missionPanel;
  engine::Ref<engine::Object> scene1, scene2;

  void EnableObjective();
  void onStart() override;
  void onTriggerEnter(engine::Collider& other) override;
  const engine::OperationTable* operations() const override;
};

// Health bar (on the player): shows the player's hit points and fails the mission 3 s after
// the bar is empty.
class Player_Health : public engine::Behaviour {
 public:
  engine::Ref<engine::ui::Image> health;
  float totalHealth = 0;

  void Level_Failed();
  void onStart() override;
  void onUpdate() override;
  std::string summary() const override;
  const engine::OperationTable* operations() const override;
};

// Fall-out zone: the player entering it fails the mission at once.
class PlayerFall : public engine::Behaviour {
 public:
  void onTriggerEnter(engine::Collider& other) override;
};

// Bomb-placing point: works once for the player, then removes itself and its map marker.
class Trigger_BommPlace : public engine::Behaviour {
 public:
  engine::Ref<engine::Object> safePoint;
  void onTriggerEnter(engine::Collider& other) override;
};

// Bomb-placing stage: from the fourth kill on, reveals the bomb points and the mission panel.
class Place_Bomb : public engine::Behaviour {
 public:
  std::vector<engine::Ref<engine::Object>> bombPlacerObjects;
  engine::Ref<engine::Object> missionPanel;

  void OnDieLastEnemy();
  void hideMissionPanel();
  void onStart() override;
  const engine::OperationTable* operations() const override;
};

// ---------------------------------------------------------------------------------------------
// Panel-flow set-up (from Preferences' level)
// ---------------------------------------------------------------------------------------------

// Levels 3 and 6 are played with the sniper rifle only (6 or 8 rounds loaded).
class Set_SniperMissions : public engine::Behaviour {
 public:
  std::vector<engine::Ref<engine::Object>> guns;
  engine::Ref<engine::Object> sniper;
  void onStart() override;
};

// Start point and briefing by level: ten of each serve every level (level mod 10).
class Set_Player : public engine::Behaviour {
 public:
  engine::Ref<engine::Object> fpsPlayer;
  std::vector<engine::Ref<engine::Object>> fpsPlayerPos;
  int positionNo = 0;
  engine::Ref<engine::ui::Text> missionTxt;
  std::vector<std::string> missionsStatment;
  void onCreate() override;
  std::string summary() const override;
};

// One of two looks at random: the second one changes the environment's materials.
class Set_Env_Texture : public engine::Behaviour {
 public:
  using Renderers = std::vector<engine::Ref<engine::render::MeshRenderer>>;
  Renderers cliffs, grounds, roads1, roads2, roads3, trees;
  engine::render::MaterialRef cliff, ground, road, tree;
  void onStart() override;
  // The look drawn at start: 0 unchanged, 1 changed (-1 before).
  int variant() const { return variant_; }
  std::string summary() const override;

 private:
  int variant_ = -1;
};

// ---------------------------------------------------------------------------------------------
// Sound
// ---------------------------------------------------------------------------------------------

// Plays one sound at a time on its object's audio source.
class Sound_Manager : public engine::Behaviour {
 public:
  engine::audio::AudioClipRef explossion, shoot, enemyDeath;
  static inline engine::Ref<Sound_Manager> instance;

  void Play_Sound(const engine::audio::AudioClipRef& clip);
  void onStart() override;
  const engine::OperationTable* operations() const override;
};

// A one-shot sound object: destroys itself 2 s after each time it is enabled.
class DestroySOund : public engine::Behaviour {
 public:
  void Des();
  void onEnable() override;
  const engine::OperationTable* operations() const override;
};
