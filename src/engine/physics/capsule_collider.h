// CapsuleCollider: a capsule along one local axis.
#pragma once

#include <string>

#include "engine/physics/collider.h"

namespace engine {

// A capsule along the local axis `direction` (0 = X, 1 = Y, 2 = Z); height includes both caps.
class CapsuleCollider : public Collider {
 public:
  float radius() const { return radius_; }  // [Limit: >= 0]
  float height() const { return height_; }  // [Limit: >= 0]
  int direction() const { return direction_; }
  void setRadius(float r);
  void setHeight(float h);
  void setDirection(int axis);
  std::string summary() const override;

 private:
  float radius_ = 0.5f, height_ = 2.0f;
  int direction_ = 1;
};

}  // namespace engine
