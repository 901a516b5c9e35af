// Putting actors into a scene: the player (created, or a carried-over one placed at its spawn
// point), the summoned pet with stats by level, the monster that comes back at a random spawn
// point, experience on creation, and an object the player walks through.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/resources.h"
#include "engine/kits/rpg/event.h"
#include "engine/kits/rpg/stats.h"

using StatusParam = engine::rpg::StatusParam;

class SpawnPlayerC : public engine::Behaviour {
 public:
  engine::TemplateRef player;
  engine::Ref<engine::Object> mainCam;
  static inline bool& onLoadGame = engine::rpg::EventState::onLoadGame;
  void onStart() override;
};

class SpawnPetC : public engine::Behaviour {
 public:
  engine::TemplateRef petTemplate;
  float additionY = 0.3f;
  bool autoSetLvStatus = false;
  int32_t currentLv = 1;
  int32_t maxLevel = 100;  // below 2 every stat is its maximum
  StatusParam minStatus, maxStatus;
  int32_t min = 0, max = 0;  // the two terms of the last stat computed

  // One stat at level `level` (sets min and max): (N-L)*lo/(N-1) + hi*(L-1)/(N-1), each term
  // truncated toward zero, in 64 bits and clamped; `level` is not held to maxLevel.
  int32_t statAt(int32_t lo, int32_t hi, int32_t level);
  StatusParam statsAt(int32_t level);
  void onStart() override;
};

class RespawnMonsterC : public engine::Behaviour {
 public:
  engine::TemplateRef enemy;
  std::string pointName = "SpawnPoint";
  float delay = 3;         // [s]
  float randomPoint = 10;  // [world units] added to x and z, on the positive side
  void onStart() override;

 private:
  engine::Routine respawn();
};

class GainEXPC : public engine::Behaviour {
 public:
  int32_t expGain = 20;
  engine::Ref<engine::Object> player;
  void onStart() override;
};

class IgnorePlayerCollisionC : public engine::Behaviour {
 public:
  void onStart() override;

 private:
  engine::Routine ignore();
};
