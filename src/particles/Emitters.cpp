/*
 * Takes effects from the registry, feeds them emissions and gives them back. An emitter's reserved
 * effect has auto-release off, so it survives the pauses between emissions, while a mesh burst
 * takes a further effect that returns by itself. When the pool is empty the emitter holds a null
 * reference, and its emissions are skipped.
 */
#include "particles/Emitters.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "particles/CurlParticleSystem.h"

namespace CurlNoiseParticleSystem::Emitter {

using engine::Vec3;

CurlParticle* reserveEffect() {
  CurlParticle* p = CurlParticleSystem::Instance()->Get();
  if (p) p->setAutoRelease(false);
  return p;
}

void returnEffect(engine::Ref<CurlParticle>& effect) {
  CurlParticle* p = effect.get();
  // Cleared first, so a second call finds null and cannot return the effect twice.
  effect = nullptr;
  if (!p) return;
  p->Stop();
  p->Deactivate();
  // Back on for the next user, since a mesh burst relies on it to return to the pool.
  p->setAutoRelease(true);
  // Existing, not Instance, which would make a new registry if the old one is already gone.
  if (CurlParticleSystem* registry = CurlParticleSystem::Existing()) registry->Release(p);
}

void EmitterBase::onStart() {
  _particle = reserveEffect();
}

void EmitterBase::onDestroy() {
  returnEffect(_particle);
}

void CurlParticleEmitter::Emit() {
  if (CurlParticle* p = _particle.get())
    p->Emit({transform().position(), ColorVec(), 0}, _countPerParticle);
}

void DistanceEmitter::onStart() {
  EmitterBase::onStart();
  OnValidate();
}

void DistanceEmitter::onUpdate() {
  if (!_isPlaying) return;
  Vec3 pos = transform().position();
  if (_prevPos == Vec3{}) {
    _prevPos = pos;
    return;
  }
  Vec3 delta = pos - _prevPos;
  // _prevPos stays put here, so short moves add up: with the threshold at 0.1, steps of 0.04 along
  // a line emit on the third, at 0.12.
  if (delta.sqrLength() < _sqrDistanceThreshold) return;
  Vec3 dir = delta.normalized();
  // The default threshold of 0.1 gives three emissions, at 0, 0.05 and 0.1 from the previous
  // position, each asking for _particleCount particles.
  if (CurlParticle* p = _particle.get())
    for (float e = 0; e <= _distanceThreshold; e += 0.05f)
      p->Emit({_prevPos + dir * e, ColorVec(), 0}, _particleCount);
  _prevPos = pos;
}

Vec3 ShapeEmitter::ColorVec() const {
  CurlParticle* p = _particle.get();
  return p ? p->ColorVec() : Vec3{1, 1, 1};
}

void ShapeEmitter::Emit() {
  // A fresh effect for each burst lets bursts overlap; the reserved one only supplies ColorVec.
  CurlParticle* fresh = CurlParticleSystem::Instance()->Get();
  if (!fresh) return;
  const engine::render::MeshRenderer* filter = _filter.get();
  if (!filter || !filter->mesh) {
    // A burst that never starts would never end and never come back.
    if (!warnedNoMesh_) engine::log::warn("ShapeEmitter \"{}\": no mesh to burst from", name());
    warnedNoMesh_ = true;
    CurlParticleSystem::Instance()->Release(fresh);
    return;
  }
  fresh->EmitWithMesh(filter, _countPerParticle, _delay);
}

}  // namespace CurlNoiseParticleSystem::Emitter
