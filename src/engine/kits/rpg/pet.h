// PetAI: a companion that follows its master and fights the nearest "Enemy" near it. It walks
// through its character controller when it has one (else it is placed), keeps `followDistance`
// from its master, and strikes with its own status's attack every `attackDelay` seconds.
#pragma once

#include <string>

#include "engine/core/behaviour.h"

namespace engine::rpg {

class PetAI : public Behaviour {
 public:
  Ref<Object> master;
  float followDistance = 2.5f;  // [world units]
  float detectRange = 10;       // enemies this close to the master are fought [world units]
  float attackRange = 1.8f;     // [world units]
  float attackDelay = 1.0f;     // [s]
  float speed = 6;              // [world units/s]
  float teleportDistance = 25;  // farther from the master than this: put beside it

  Object* target() const { return target_.get(); }
  int hits() const { return hits_; }
  void onUpdate() override;
  std::string summary() const override;

 private:
  void walk(Vec3 to, float dt);
  Ref<Object> target_;
  float cooldown_ = 0;
  int hits_ = 0;
};

}  // namespace engine::rpg
