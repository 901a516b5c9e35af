// BoxCollider: a box in the object's local axes.
#pragma once

#include <string>

#include "engine/physics/collider.h"

namespace engine {

class BoxCollider : public Collider {
 public:
  // Full extent in the object's local axes [Limit: each >= 0].
  Vec3 size() const { return size_; }
  void setSize(Vec3 s);
  std::string summary() const override;

 private:
  Vec3 size_{1, 1, 1};
};

}  // namespace engine
