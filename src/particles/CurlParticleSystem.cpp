/*
 * Fills the pool of effects when the registry is created, then lends effects out and takes them
 * back. Each lent effect carries one OnStop handler whose id sits in handlers_ under the effect's
 * Index, so an effect that ends by itself takes the same path through Release as one a caller
 * gives back. The fallback template is looked up at creation only, so registerDefaultTemplate has
 * to run before that.
 */
#include "particles/CurlParticleSystem.h"

#include "engine/core/log.h"
#include "particles/Extensions.h"

namespace CurlNoiseParticleSystem {

void CurlParticleSystem::OnAwake() {
  _pool = EnsureComponent<CurlParticlePool>(object());
  if (!_curlParticleTemplate) {
    engine::Resources& res = engine::Engine::current()->resources();
    if (res.has<engine::Template>(kDefaultTemplate))
      _curlParticleTemplate = res.findTemplate(kDefaultTemplate);
    else
      engine::log::warn("CurlParticleSystem: no template and no \"{}\" resource; it has no effects",
                        kDefaultTemplate);
  }
  _pool->Initialize(_limit, _curlParticleTemplate);
  // Sized after Initialize, which sets the pool's length. Slots that got no clone count too, so
  // Index fits both vectors.
  handlers_.assign(_pool->_pool.size(), 0);
}

CurlParticle* CurlParticleSystem::Get() {
  CurlParticle* p = _pool ? _pool->Get() : nullptr;
  if (!p) return nullptr;
  size_t slot = size_t(p->Index);
  if (slot < handlers_.size()) {
    // An id left here means the effect came back without passing through Release; adding a second
    // handler would report one stop twice.
    if (handlers_[slot]) p->OnStop.remove(handlers_[slot]);
    handlers_[slot] = p->OnStop.add([this](CurlParticle* e) { onStopped(e); });
  }
  return p;
}

void CurlParticleSystem::onStopped(CurlParticle* particle) {
  Release(particle);
}

void CurlParticleSystem::Release(CurlParticle* particle) {
  if (!particle || !_pool) return;
  size_t slot = size_t(particle->Index);
  if (slot < handlers_.size() && handlers_[slot]) {
    // Taken off before Back, so nothing that Back does to the effect can enter Release again
    // through OnStop.
    particle->OnStop.remove(handlers_[slot]);
    handlers_[slot] = 0;
  }
  _pool->Back(particle);
}

int CurlParticleSystem::available() const {
  if (!_pool) return 0;
  int n = 0;
  // A destroyed effect's slot stays on the stack until Get pops it, so the stack's size alone
  // could be too high.
  for (int32_t i : _pool->_freeIndexStack)
    n += size_t(i) < _pool->_pool.size() && _pool->_pool[size_t(i)].get() != nullptr;
  return n;
}

std::string CurlParticleSystem::summary() const {
  return fmt::format("limit={} available={}", _limit, available());
}

void registerDefaultTemplate(engine::Resources& resources) {
  resources.addTemplate(CurlParticleSystem::kDefaultTemplate, [](engine::Object& root) {
    static auto quad = [] {
      auto m = std::make_shared<engine::render::Mesh>();
      m->name = "ParticleQuad";
      m->setVertices({{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}});
      m->setUv(0, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
      m->setTriangles({0, 1, 2, 0, 2, 3});
      return std::shared_ptr<const engine::render::Mesh>(m);
    }();
    // Built once and shared, like the quad: changing this profile through one effect changes it
    // for all that use it.
    static auto profile = [] {
      auto p = std::make_shared<CurlParticleProfile>();
      p->ParticleColor = engine::Color(0.85f, 0.83f, 0.8f);
      p->RisingForce = {0, 0.4f, 0};
      p->CurlNoiseIntencity = 0.8f;
      return p;
    }();
    auto* e = root.addComponent<CurlParticle>();
    e->_particleNumLimit = 1000;
    e->_mesh = quad;
    e->_baseScale = 0.05f;
    e->_randomRange = 0.05f;
    e->_minLifeTime = 0.8f;
    e->_maxLifeTime = 2.0f;
    e->_curlParticleProfile = profile;
  });
}

}  // namespace CurlNoiseParticleSystem
