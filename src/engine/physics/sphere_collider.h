// SphereCollider: a sphere, scaled by the object's largest scale axis.
#pragma once

#include <string>

#include "engine/physics/collider.h"

namespace engine {

class SphereCollider : public Collider {
 public:
  float radius() const { return radius_; }  // [Limit: >= 0]
  void setRadius(float r);
  std::string summary() const override;

 private:
  float radius_ = 0.5f;
};

}  // namespace engine
