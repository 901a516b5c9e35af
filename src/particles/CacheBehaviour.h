// CacheBehaviour: the base of pooled behaviours; Index is the slot in its pool. OnStart runs
// when it is taken from a pool, OnRelease when it is returned (both empty by default).
#pragma once

#include <cstdint>

#include "engine/core/behaviour.h"

namespace CurlNoiseParticleSystem {

class CacheBehaviour : public engine::Behaviour {
 public:
  int32_t Index = 0;
  engine::Object& cachedObject() const { return object(); }
  engine::Transform& cachedTransform() const { return transform(); }
  virtual void OnStart() {}
  virtual void OnRelease() {}
};

}  // namespace CurlNoiseParticleSystem
