// What the gameplay scene's missions are built with: the scene's parts that missions hook into
// and the building blocks every mission uses (start points, trigger zones, goal camps,
// beacons, dinosaurs). The scene (mission_scenes.cpp) builds each row of the mission table
// with them; the table's hooks (mission_table.cpp) build what their missions add.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "content/mission_content.h"
#include "content/mission_table.h"
#include "engine/anim/animation.h"
#include "mission/GameManager.h"

namespace content::mission {

struct MissionBuild {
  World world;
  PlayerRig player;
  Hud hud;
  engine::Object* gm = nullptr;           // the mission controller's object
  engine::Object* missions = nullptr;     // the parent of every mission's root
  engine::Object* killCounter = nullptr;  // takes "OnDieEnemy" from counted deaths
  engine::anim::Animator* fade = nullptr;
  // Behaviours that the dialogs take out of the player's hands too (a driver's controls).
  std::vector<engine::Ref<engine::Behaviour>> heldByDialogs;

  // The mission being built.
  const MissionRow* row = nullptr;
  engine::Object* mission = nullptr;     // its root
  LevelsHandler* entry = nullptr;        // its entry of the controller's list
  std::vector<engine::Object*> dinos;    // its row's dinosaurs, in row order
  std::map<std::string, int> dinoCount;  // per kind, for their names
};

// An empty object at (x, z) on the ground facing `yaw`: where the player starts.
engine::Object* startPoint(const MissionBuild& b, engine::Object* parent, float x, float z,
                           float yaw);
// A trigger box.
engine::Object* zone(engine::Object* parent, const std::string& name, engine::Vec3 center,
                     engine::Vec3 size);
// A goal zone at (x, z), a camp: arrival plays the explosion, lights the flare and completes
// the mission 7 s later.
engine::Object* goalZone(const MissionBuild& b, engine::Object* parent, const std::string& name,
                         float x, float z);
// A box-shaped prop.
engine::render::MeshRenderer* box(engine::Object* parent, const std::string& name, engine::Vec3 pos,
                                  engine::Vec3 size, engine::render::MaterialRef m);
// A dinosaur of the mission under `parent`, its death bound to the kill counter when it counts.
engine::Object* placeDino(MissionBuild& b, engine::Object* parent, const DinoRow& d);

}  // namespace content::mission
