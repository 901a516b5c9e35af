// Mount: a rideable character (tagged "Mount"). GetOn seats a rider at `seat` and takes over
// its walking: the mount walks by the input (relative to the main camera's heading) and the
// rider rides along; GetOff sets the rider down beside it. The message "DestroySelf" sets the
// rider down and removes the mount.
#pragma once

#include <memory>

#include "engine/core/behaviour.h"
#include "engine/kits/rpg/motor.h"

namespace engine::rpg {

class Mount : public Behaviour {
 public:
  Ref<Object> seat;       // where the rider sits (default: this object, 1.2 up)
  float speed = 9;        // [world units/s]
  float turnSpeed = 360;  // [degrees/s]
  bool readInput = true;

  Object* rider() const { return rider_.get(); }
  bool GetOn(Object& rider);
  void GetOff();
  void DestroySelf();
  CharacterMotor& motor();

  void onUpdate() override;
  void onDisable() override;
  std::string summary() const override;
  const OperationTable* operations() const override;

 private:
  Ref<Object> rider_;
  std::unique_ptr<CharacterMotor> motor_;
  bool riderHeroWasReading_ = true;
};

}  // namespace engine::rpg
