// The sniper mission's last shot: once one kill remains, the display offers FINAL SHOT (or the
// key F); it fires one round from the centre of the view and a camera rides behind it, the
// game slowed, until it strikes or is spent.
#pragma once

#include "combat/LastBullet.h"
#include "content/mission_build.h"
#include "engine/ui/ui.h"

namespace content::mission {

class FinalShotControl : public engine::Behaviour {
 public:
  engine::Ref<LastBullet> gun;
  engine::Ref<engine::Object> button;  // shown while the shot is on offer
  int killTarget = 0;
  float slowMotion = 0.25f;  // the time scale while the bullet flies
  std::string key = "f";

  bool offered() const;
  bool riding() const { return bool(camera_); }
  void Fire();

  void onUpdate() override;
  void onDisable() override;
  std::string summary() const override;
  const engine::OperationTable* operations() const override;

 private:
  engine::Routine ride(engine::Ref<engine::Object> bullet);
  void endRide();
  engine::Ref<engine::Object> camera_;
  bool fired_ = false;
};

// Adds the final shot to the mission being built (its player's view and the display).
void addFinalShot(MissionBuild& b);

}  // namespace content::mission
