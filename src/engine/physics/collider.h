// Collider: the base of every collider shape. Setters refuse bad values with a log line and
// keep the old one.
#pragma once

#include <cstdint>

#include "engine/core/behaviour.h"
#include "engine/core/math.h"
#include "engine/physics/bounds.h"

namespace engine {

class Rigidbody;
struct PhysicsAccess;

class Collider : public Behaviour {
 public:
  ~Collider() override;
  bool isTrigger() const { return isTrigger_; }
  void setIsTrigger(bool trigger);
  // Offset of the shape in the object's local frame.
  Vec3 center() const { return center_; }
  void setCenter(Vec3 c);
  // The enabled Rigidbody on the same object, or nullptr. Cached until a body somewhere is
  // enabled or disabled.
  Rigidbody* attachedRigidbody() const;
  // World-space box around the shape (its centre at the object's position before the collider
  // is in the simulation).
  Bounds bounds() const;
  // In the simulation now.
  bool registered() const { return slot_ != 0; }

  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

 protected:
  // The shape's parameters changed: rebuilt before the next step or query.
  void changed();

 private:
  friend struct PhysicsAccess;
  bool isTrigger_ = false;
  Vec3 center_{};
  uint32_t slot_ = 0, generation_ = 0;  // the record holding this collider
  int child_ = 0;                       // index within the record
  mutable Ref<Rigidbody> body_;         // attachedRigidbody() as of bodyEpoch_
  mutable uint64_t bodyEpoch_ = 0;
};

}  // namespace engine
