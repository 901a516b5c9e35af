// The mission table: one row per level (row i is level i + 1 of content/level_table.h), each
// the makings of a mission that the gameplay scene "Main" builds in the same way: where the
// player starts, the clock, the intro glide, the cut-scene, the goal zone, the ravine's
// fall-out zones, the hand-placed dinosaurs, the kill target. A mission that needs more (a
// stage, a creature zone, the spawner) names a hook, which builds the rest after the row.
#pragma once

#include <span>
#include <vector>

#include "content/mission_content.h"

namespace content::mission {

struct MissionBuild;  // what a hook builds with (content/mission_build.h)
using MissionHook = void (*)(MissionBuild&);

// A place on the ground, facing `yaw` degrees.
struct Spot {
  float x = 0, z = 0, yaw = 0;
};

struct DinoRow {
  Kind kind;
  float x, z, yaw;
  bool counts = true;     // its death counts towards the kill target
  float noticeRange = 0;  // how far off it notices the player; 0 = its kind's own [world units]
};

struct CutSceneRow {
  const char* name = nullptr;  // its template; none when null
  float x = 0, z = 0;          // what the camera circles
  const char* caption = "";
};

struct GoalRow {
  const char* name = nullptr;  // a camp the player reaches to win; none when null
  float x = 0, z = 0;
};

// A kill target that no count reaches: the kills of such a mission open a stage, not the win.
inline constexpr int kNoKillGoal = 99;

struct MissionRow {
  const char* name;
  const char* briefing;
  Spot start;
  float clock = 0;     // the countdown [s]; 0 = none
  bool glide = false;  // the intro camera glides down to the start
  CutSceneRow cutScene;
  GoalRow goal;
  bool ravineFalls = false;  // falling into the ravine loses the mission
  std::vector<DinoRow> dinos;
  int killTarget = 0;  // 0 = won by the goal (or the hook)
  MissionHook hook = nullptr;

  // Whether the kill counter shows in this mission: where kills win it.
  bool killsWin() const { return killTarget > 0 && killTarget < kNoKillGoal; }
  int countedDinos() const;
};

std::span<const MissionRow> missionTable();

}  // namespace content::mission
