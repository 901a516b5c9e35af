// CurlParticleSystem: the process-wide registry of effects. At creation it fills a pool of
// _limit clones of its template (each builds its GPU resources then) and hands them out with
// Get; an effect that releases itself (OnStop) goes back to the pool. Without a template set,
// the template registered as the resource "CurlParticle" is used (a warning when there is none:
// the pool then stays empty).
#pragma once

#include <vector>

#include "particles/CurlParticle.h"
#include "particles/ObjectPool.h"
#include "particles/Singleton.h"

namespace CurlNoiseParticleSystem {

class CurlParticlePool : public ObjectPool<CurlParticle> {};

class CurlParticleSystem : public Singleton<CurlParticleSystem> {
 public:
  static constexpr const char* kTypeName = "CurlNoiseParticleSystem.CurlParticleSystem";
  static constexpr const char* kDefaultTemplate = "CurlParticle";

  int32_t _limit = 5;
  engine::TemplateRef _curlParticleTemplate;
  CurlParticlePool* _pool = nullptr;

  void OnAwake() override;
  // A pooled effect with the registry's stop handler on its OnStop, or nullptr when none is idle.
  CurlParticle* Get();
  // Back into the pool (the stop handler comes off first).
  void Release(CurlParticle* particle);
  // Effects idle in the pool now.
  int available() const;
  std::string summary() const override;

 private:
  void onStopped(CurlParticle* particle);
  std::vector<int> handlers_;  // by slot: the stop handler's id on that effect, 0 for none
};

// Registers the default effect template "CurlParticle" with the engine's resources: a 1,000-
// particle effect of small soft quads in a pale smoke colour, rising (0.4 units/s).
void registerDefaultTemplate(engine::Resources& resources);

}  // namespace CurlNoiseParticleSystem
