// Shared by the particle tests: an engine with the renderer (GL compute where Mesa gives
// GL ES 3.1) or without it (the CPU backend), and effects on a quad.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/core/engine.h"
#include "engine/gpu/device.h"
#include "engine/render/render_system.h"
#include "particles/CurlParticle.h"

namespace particles_test {

inline std::shared_ptr<engine::render::Mesh> quad() {
  auto m = std::make_shared<engine::render::Mesh>();
  m->name = "Quad";
  m->setVertices({{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}});
  m->setUv(0, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  m->setTriangles({0, 1, 2, 0, 2, 3});
  return m;
}

inline std::shared_ptr<engine::render::Mesh> meshWithVertices(int n) {
  auto m = std::make_shared<engine::render::Mesh>();
  std::vector<engine::Vec3> v(size_t(n), engine::Vec3{});
  for (int i = 0; i < n; ++i) v[size_t(i)] = {float(i % 7), float(i % 5), float(i % 3)};
  m->setVertices(v);
  std::vector<uint32_t> t;
  for (int i = 0; i + 2 < n; i += 3)
    t.insert(t.end(), {uint32_t(i), uint32_t(i + 1), uint32_t(i + 2)});
  m->setTriangles(t);
  return m;
}

// An effect on a fresh object, set up before its creation call.
inline CurlNoiseParticleSystem::CurlParticle* makeEffect(
    int limit, std::shared_ptr<const engine::render::Mesh> mesh = quad(),
    std::shared_ptr<CurlNoiseParticleSystem::CurlParticleProfile> profile = nullptr,
    const std::function<void(CurlNoiseParticleSystem::CurlParticle&)>& setup = {}) {
  engine::Object* o = engine::createObject("Effect");
  o->setActive(false);
  auto* p = o->addComponent<CurlNoiseParticleSystem::CurlParticle>();
  p->_particleNumLimit = limit;
  p->_mesh = std::move(mesh);
  p->_curlParticleProfile =
      profile ? profile : std::make_shared<CurlNoiseParticleSystem::CurlParticleProfile>();
  if (setup) setup(*p);
  o->setActive(true);
  return p;
}

inline int inactiveCount(const std::vector<CurlNoiseParticleSystem::Particle>& ps, size_t upTo) {
  int n = 0;
  for (size_t i = 0; i < upTo && i < ps.size(); ++i) n += ps[i].active == 0;
  return n;
}

}  // namespace particles_test
