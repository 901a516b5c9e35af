// Ray casts against a 513 x 513 terrain with 500 other colliders, next to Bullet's own rayTest
// on the same world; one physics step with 200 dynamic bodies and 100 trigger zones.
#include <benchmark/benchmark.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"

using namespace engine;

namespace {

struct RayWorld {
  Engine engine;
  physics::PhysicsWorld& world = physics::install(engine);
  std::vector<Vec3> origins;
  float bottom = 0;

  RayWorld() {
    log::setStderrEnabled(false);
    auto data = std::make_shared<TerrainData>();
    data->setHeightmapResolution(513);
    data->setSize({512, 100, 512});
    data->setHeights([](float x, float z) {
      return 40 + 20 * std::sin(x * 0.031f) * std::cos(z * 0.027f) + 5 * std::sin(x * 0.2f + z * 0.13f);
    });
    Object* t = createObject("Terrain");
    t->addComponent<Terrain>()->terrainData = data;
    t->addComponent<TerrainCollider>();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> xz(0, 512), size(0.5f, 4), up(0, 30);
    for (int i = 0; i < 500; ++i) {
      Object* o = createObject("Rock");
      const float x = xz(rng), z = xz(rng);
      o->transform().setPosition({x, 40 + up(rng), z});
      if (i % 2)
        o->addComponent<BoxCollider>()->setSize({size(rng), size(rng), size(rng)});
      else
        o->addComponent<SphereCollider>()->setRadius(size(rng) * 0.5f);
    }
    for (int i = 0; i < 4096; ++i) origins.push_back({xz(rng), 200, xz(rng)});
    world.syncTransforms();
    btVector3 mn, mx;
    world.bulletWorld()->getBroadphase()->getBroadphaseAabb(mn, mx);
    bottom = float(mn.y()) - 1.0f;  // where an unlimited ray of the engine ends
  }
};

RayWorld& rayWorld() {
  static RayWorld w;
  return w;
}

void BM_RaycastEngine(benchmark::State& state) {
  RayWorld& w = rayWorld();
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    RaycastHit hit;
    hits += w.world.raycast(w.origins[i++ & 4095], {0, -1, 0}, hit);
    benchmark::DoNotOptimize(hit.distance);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.counters["hit_rate"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_RaycastEngine);

void BM_RaycastBullet(benchmark::State& state) {
  RayWorld& w = rayWorld();
  btDiscreteDynamicsWorld* bw = w.world.bulletWorld();
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const Vec3 o = w.origins[i++ & 4095];
    const btVector3 from(o.x, o.y, o.z), to(o.x, w.bottom, o.z);
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;  // as the engine asks
    bw->rayTest(from, to, cb);
    hits += cb.hasHit();
    benchmark::DoNotOptimize(cb.m_hitPointWorld);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.counters["hit_rate"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_RaycastBullet);

// Both in one run, interleaved in blocks, for the ratio engine / Bullet.
void BM_RaycastOverhead(benchmark::State& state) {
  RayWorld& w = rayWorld();
  btDiscreteDynamicsWorld* bw = w.world.bulletWorld();
  using Clock = std::chrono::steady_clock;
  double engineSeconds = 0, bulletSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < 1024; ++i) {
      RaycastHit hit;
      benchmark::DoNotOptimize(w.world.raycast(w.origins[size_t(i)], {0, -1, 0}, hit));
    }
    auto t1 = Clock::now();
    for (int i = 0; i < 1024; ++i) {
      const Vec3 o = w.origins[size_t(i)];
      const btVector3 from(o.x, o.y, o.z), to(o.x, w.bottom, o.z);
      btCollisionWorld::ClosestRayResultCallback cb(from, to);
      cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
      bw->rayTest(from, to, cb);
      benchmark::DoNotOptimize(cb.m_closestHitFraction);
    }
    auto t2 = Clock::now();
    engineSeconds += std::chrono::duration<double>(t1 - t0).count();
    bulletSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["engine_rays_per_s"] = double(state.iterations()) * 1024 / engineSeconds;
  state.counters["bullet_rays_per_s"] = double(state.iterations()) * 1024 / bulletSeconds;
  state.counters["overhead_ratio"] = engineSeconds / bulletSeconds;
}
BENCHMARK(BM_RaycastOverhead)->Unit(benchmark::kMillisecond);

// One physics step (engine frame of one fixed step) with 200 dynamic bodies, 100 trigger zones.
void BM_PhysicsStep(benchmark::State& state) {
  log::setStderrEnabled(false);
  Engine engine;
  physics::install(engine);
  Object* ground = createObject("Ground");
  ground->transform().setPosition({0, -0.5f, 0});
  ground->addComponent<BoxCollider>()->setSize({200, 1, 200});
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> xz(-40, 40), y(1, 30);
  for (int i = 0; i < 100; ++i) {
    Object* z = createObject("Zone");
    z->transform().setPosition({xz(rng), 3, xz(rng)});
    auto* c = z->addComponent<BoxCollider>();
    c->setSize({8, 6, 8});
    c->setIsTrigger(true);
  }
  for (int i = 0; i < 200; ++i) {
    Object* b = createObject("Body");
    b->transform().setPosition({xz(rng), y(rng), xz(rng)});
    if (i % 2)
      b->addComponent<SphereCollider>();
    else
      b->addComponent<BoxCollider>();
    b->addComponent<Rigidbody>();
  }
  for (int i = 0; i < 50; ++i) engine.frame(0.02f);
  for (auto _ : state) engine.frame(0.02f);
  state.counters["touching_pairs"] = double(physics::world().touchingPairCount());
}
BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMicrosecond);

}  // namespace
