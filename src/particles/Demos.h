// The demo behaviours of the particle effects: keys and on-screen buttons that drive the
// emitter on their own object, a mover that circles, and a meteor pushed once at its start.
#pragma once

#include "engine/core/behaviour.h"
#include "particles/Emitters.h"

namespace engine {
class Rigidbody;
}

namespace CurlNoiseParticleSystem::Demo {

// E, or the button "Normal Emit" at (10, 10, 150, 30): CurlParticleEmitter.Emit().
class CurlParticleEmitterDemo : public engine::Behaviour {
 public:
  Emitter::CurlParticleEmitter* _emitter = nullptr;  // found when it starts
  void onStart() override;
  void onUpdate() override;
  void onGui() override;
};

// T, or the button "Shape Emit" at (10, 50, 150, 30): ShapeEmitter.Emit().
class ShapeEmitterDemo : public engine::Behaviour {
 public:
  Emitter::ShapeEmitter* _emitter = nullptr;
  void onStart() override;
  void onUpdate() override;
  void onGui() override;
};

// T starts the trail; the button at (10, 90, 150, 30), "Start Distance Emit" or "Stop Distance
// Emit" while playing, toggles it.
class DistanceEmitterDemo : public engine::Behaviour {
 public:
  Emitter::DistanceEmitter* _emitter = nullptr;
  void onStart() override;
  void onUpdate() override;
  void onGui() override;
};

// Circles its start position: the angle grows by _speed every frame (not every second).
class Rotater : public engine::Behaviour {
 public:
  float _raduis = 1;
  float _speed = 0.1f;  // [radians per frame]
  engine::Vec3 _initPos;
  float _rad = 0;
  bool _isStopped = false;
  bool IsStopped() const { return _isStopped; }
  void setIsStopped(bool s) { _isStopped = s; }
  void onCreate() override { _initPos = transform().position(); }
  void onUpdate() override;
};

}  // namespace CurlNoiseParticleSystem::Demo

// The demo projectile: pushes its rigid body once with direction * strength when it starts.
class FairyMeteorAddForceDemo : public engine::Behaviour {
 public:
  int32_t strength = 0;
  engine::Vec3 direction;
  engine::Rigidbody* rgbd = nullptr;  // found at creation
  void onCreate() override;
  void onStart() override;
};
