// The jeep and the driving mission of "Main": the jeep (body, cab, wheels that steer and roll,
// engine and tyre sounds, the switch zone, the walker's place beside it and three fixed views),
// the driving display (speed, get-in/get-out and view buttons, touch pedals and steering) and
// the walk/drive switch wired to the player and the display.
#pragma once

#include <vector>

#include "content/mission_build.h"
#include "engine/kits/vehicle/vehicle.h"

namespace content::mission {

// Where the driving mission starts and where its goal lies (world x/z).
inline constexpr engine::Vec2 kJeepRunStart{0, -236}, kJeepRunGoal{0, 205};
inline constexpr float kJeepRunSeconds = 50;  // running all the way takes about 60 s

// A jeep parked on the ground at (x, z) facing `yaw`, under `parent`: kinematic until someone
// drives it. Children: 0 the body's models, 1 the view points, then the switch zone, the
// walker's place (fpsPos) and the wheels.
engine::Object* buildJeep(const World& w, engine::Object* parent, float x, float z, float yaw);

// The driving mission's own content under the mission's root: the jeep by the start, the
// switch, the driving camera and display. The driver's controls join b.heldByDialogs.
void buildJeepRun(MissionBuild& b);

// Shows the speed of `vehicle` in km/h on its Text.
class SpeedLabel : public engine::Behaviour {
 public:
  engine::Ref<engine::RaycastVehicle> vehicle;
  void onUpdate() override;
};

// The switch button's caption: "GET IN" while walking, "GET OUT" while driving.
class SwitchLabel : public engine::Behaviour {
 public:
  void onUpdate() override;
};

// Shows `objects` while its object is active (the mission's own parts of the shared display).
class ShowWhileActive : public engine::Behaviour {
 public:
  std::vector<engine::Ref<engine::Object>> objects;
  void onEnable() override;
  void onDisable() override;
};

}  // namespace content::mission
