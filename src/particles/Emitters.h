// Emitters: behaviours that feed effects taken from the registry (CurlParticleSystem) when they
// start. CurlParticleEmitter emits a puff at its position on request, DistanceEmitter leaves a
// trail while its object moves, ShapeEmitter bursts from the vertices of a mesh, each burst in
// an effect of its own. The effect reserved at the start stays with the emitter (AutoRelease
// off) until the emitter is destroyed, which returns it to the registry.
#pragma once

#include "engine/render/components.h"
#include "particles/CurlParticle.h"

namespace CurlNoiseParticleSystem::Emitter {

// An effect taken from the registry to keep (AutoRelease off), or nullptr when none is idle.
CurlParticle* reserveEffect();
// Ends a kept effect's particles and gives it back to the registry; `effect` is cleared.
void returnEffect(engine::Ref<CurlParticle>& effect);

// The reserved effect's handling shared by the three emitters.
class EmitterBase : public engine::Behaviour {
 public:
  engine::Ref<CurlParticle> _particle;  // set when it starts

  void onStart() override;
  // Returns the reserved effect to the registry (its particles end).
  void onDestroy() override;
};

class CurlParticleEmitter : public EmitterBase {
 public:
  engine::Color _particleColor = engine::Color::white();
  int32_t _countPerParticle = 500;

  engine::Vec3 ColorVec() const { return {_particleColor.r, _particleColor.g, _particleColor.b}; }
  // One emission at the emitter's world position.
  void Emit();
};

class DistanceEmitter : public EmitterBase {
 public:
  engine::Color _particleColor = engine::Color::white();
  int32_t _particleCount = 1000;
  float _distanceThreshold = 0.1f;
  float _sqrDistanceThreshold = 0.01f;  // derived when it starts and in OnValidate
  bool _isPlaying = false;
  engine::Vec3 _prevPos;  // (0, 0, 0): no position known yet

  engine::Vec3 ColorVec() const { return {_particleColor.r, _particleColor.g, _particleColor.b}; }
  void Play() { _isPlaying = true; }
  void Stop() { _isPlaying = false; }
  bool IsPlaying() const { return _isPlaying; }
  // After an editor value changes.
  void OnValidate() { _sqrDistanceThreshold = _distanceThreshold * _distanceThreshold; }

  void onStart() override;
  void onUpdate() override;
};

class ShapeEmitter : public EmitterBase {
 public:
  engine::Ref<engine::render::MeshRenderer> _filter;  // the mesh and its placement
  int32_t _countPerParticle = 1;
  float _delay = 0.5f;  // [s]

  engine::Vec3 ColorVec() const;
  // One burst from the mesh's vertices in a fresh effect (back in the pool once it ends).
  void Emit();

 private:
  bool warnedNoMesh_ = false;
};

}  // namespace CurlNoiseParticleSystem::Emitter
