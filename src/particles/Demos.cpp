/*
 * Connects keys and buttons to the emitters, and moves two kinds of demo object. Each emitter demo
 * looks up its emitter once at the start and does nothing on input when its object has none.
 */
#include "particles/Demos.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/gui/gui.h"
#include "engine/physics/physics.h"

namespace CurlNoiseParticleSystem::Demo {

void CurlParticleEmitterDemo::onStart() {
  _emitter = getComponent<Emitter::CurlParticleEmitter>();
}
void CurlParticleEmitterDemo::onUpdate() {
  if (_emitter && engine::input().getKeyDown("e")) _emitter->Emit();
}
void CurlParticleEmitterDemo::onGui() {
  // The button comes first in the test, so it is drawn even without an emitter.
  if (engine::gui::button({10, 10, 150, 30}, "Normal Emit") && _emitter) _emitter->Emit();
}

void ShapeEmitterDemo::onStart() {
  _emitter = getComponent<Emitter::ShapeEmitter>();
}
void ShapeEmitterDemo::onUpdate() {
  if (_emitter && engine::input().getKeyDown("t")) _emitter->Emit();
}
void ShapeEmitterDemo::onGui() {
  if (engine::gui::button({10, 50, 150, 30}, "Shape Emit") && _emitter) _emitter->Emit();
}

void DistanceEmitterDemo::onStart() {
  _emitter = getComponent<Emitter::DistanceEmitter>();
}
void DistanceEmitterDemo::onUpdate() {
  // Pressing T again changes nothing here. ShapeEmitterDemo listens to the same key, so one press
  // can drive both.
  if (_emitter && engine::input().getKeyDown("t")) _emitter->Play();
}
void DistanceEmitterDemo::onGui() {
  bool playing = _emitter && _emitter->IsPlaying();
  if (engine::gui::button({10, 90, 150, 30},
                          playing ? "Stop Distance Emit" : "Start Distance Emit") &&
      _emitter) {
    if (playing)
      _emitter->Stop();
    else
      _emitter->Play();
  }
}

void Rotater::onUpdate() {
  if (_isStopped) return;
  // At the default 0.1 a turn in the XZ plane takes about 63 frames, so its duration follows the
  // frame rate.
  _rad += _speed;
  transform().setPosition(_initPos +
                          engine::Vec3{std::cos(_rad) * _raduis, 0, std::sin(_rad) * _raduis});
}

}  // namespace CurlNoiseParticleSystem::Demo

void FairyMeteorAddForceDemo::onCreate() {
  rgbd = getComponent<engine::Rigidbody>();
}

void FairyMeteorAddForceDemo::onStart() {
  // direction is not normalized, so its length scales the push: length 2 with strength 100 gives
  // 200.
  if (rgbd) rgbd->addForce(direction * float(strength), engine::ForceMode::Force);
}
