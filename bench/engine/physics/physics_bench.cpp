// Ray casts and capsule sweeps against a 513 x 513 terrain with 500 other colliders, next to
// Bullet's own rayTest and convexSweepTest on the same world; character controller moves on that
// terrain against one Bullet sweep; one physics step with 200 dynamic bodies and 100 trigger
// zones.
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <benchmark/benchmark.h>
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
  // Capsule sweeps: the lower cap's centre a metre above the ground, a level way to go.
  std::vector<Vec3> feet, ways;
  Terrain* terrain = nullptr;
  float bottom = 0;

  RayWorld() {
    log::setStderrEnabled(false);
    auto data = std::make_shared<TerrainData>();
    data->setHeightmapResolution(513);
    data->setSize({512, 100, 512});
    data->setHeights([](float x, float z) {
      return 40 + 20 * std::sin(x * 0.031f) * std::cos(z * 0.027f) +
             5 * std::sin(x * 0.2f + z * 0.13f);
    });
    Object* t = createObject("Terrain");
    terrain = t->addComponent<Terrain>();
    terrain->terrainData = data;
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
    std::uniform_real_distribution<float> inner(20, 492), turn(0, 6.2831853f);
    for (int i = 0; i < 4096; ++i) {
      const float x = inner(rng), z = inner(rng), a = turn(rng);
      feet.push_back({x, terrain->sampleHeight({x, 0, z}) + 1, z});
      ways.push_back({std::sin(a), 0, std::cos(a)});
    }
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

// Times two blocks of work run one after the other in every iteration (interleaved, so both
// see the same machine): the seconds each took in all.
struct Interleaved {
  double first = 0, second = 0;
  template <typename A, typename B>
  void run(A&& a, B&& b) {
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    a();
    const auto t1 = Clock::now();
    b();
    const auto t2 = Clock::now();
    first += std::chrono::duration<double>(t1 - t0).count();
    second += std::chrono::duration<double>(t2 - t1).count();
  }
};

void BM_RaycastEngine(benchmark::State& state) {
  RayWorld& w = rayWorld();
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    RaycastHit hit;
    hits += w.world.raycast(w.origins[i++ & 4095], {0, -1, 0}, hit);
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
  Interleaved t;
  for (auto _ : state)
    t.run(
        [&] {
          for (size_t i = 0; i < 1024; ++i) {
            RaycastHit hit;
            benchmark::DoNotOptimize(w.world.raycast(w.origins[i], {0, -1, 0}, hit));
          }
        },
        [&] {
          for (size_t i = 0; i < 1024; ++i) {
            const Vec3 o = w.origins[i];
            const btVector3 from(o.x, o.y, o.z), to(o.x, w.bottom, o.z);
            btCollisionWorld::ClosestRayResultCallback cb(from, to);
            cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
            bw->rayTest(from, to, cb);
            benchmark::DoNotOptimize(cb.hasHit());
          }
        });
  state.counters["engine_rays_per_s"] = double(state.iterations()) * 1024 / t.first;
  state.counters["bullet_rays_per_s"] = double(state.iterations()) * 1024 / t.second;
  state.counters["overhead_ratio"] = t.first / t.second;
}
BENCHMARK(BM_RaycastOverhead)->Unit(benchmark::kMillisecond);

// Capsule sweeps: radius 0.4, caps 1 m apart, 5 m along the ground.
constexpr float kSweepRadius = 0.4f, kSweepLength = 5;

bool bulletSweep(btDiscreteDynamicsWorld* bw, Vec3 foot, Vec3 way, float length) {
  static btCapsuleShape shape(kSweepRadius, 1);
  btTransform from, to;
  from.setIdentity();
  from.setOrigin(btVector3(foot.x, foot.y + 0.5f, foot.z));
  to = from;
  to.setOrigin(from.getOrigin() + btVector3(way.x, way.y, way.z) * length);
  btCollisionWorld::ClosestConvexResultCallback cb(from.getOrigin(), to.getOrigin());
  bw->convexSweepTest(&shape, from, to, cb);
  return cb.hasHit();
}

bool engineSweep(RayWorld& w, size_t i) {
  RaycastHit hit;
  const Vec3 foot = w.feet[i];
  return w.world.capsuleCast(foot, foot + Vec3{0, 1, 0}, kSweepRadius, w.ways[i], hit,
                             kSweepLength);
}

void BM_CapsuleCastEngine(benchmark::State& state) {
  RayWorld& w = rayWorld();
  size_t i = 0, hits = 0;
  for (auto _ : state) hits += engineSweep(w, i++ & 4095);
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.counters["hit_rate"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_CapsuleCastEngine);

void BM_CapsuleCastBullet(benchmark::State& state) {
  RayWorld& w = rayWorld();
  btDiscreteDynamicsWorld* bw = w.world.bulletWorld();
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const size_t k = i++ & 4095;
    hits += bulletSweep(bw, w.feet[k], w.ways[k], kSweepLength);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.counters["hit_rate"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_CapsuleCastBullet);

// Both in one run, interleaved in blocks, for the ratio engine / Bullet.
void BM_CapsuleCastOverhead(benchmark::State& state) {
  RayWorld& w = rayWorld();
  btDiscreteDynamicsWorld* bw = w.world.bulletWorld();
  Interleaved t;
  for (auto _ : state)
    t.run(
        [&] {
          for (size_t i = 0; i < 1024; ++i) benchmark::DoNotOptimize(engineSweep(w, i));
        },
        [&] {
          for (size_t i = 0; i < 1024; ++i)
            benchmark::DoNotOptimize(bulletSweep(bw, w.feet[i], w.ways[i], kSweepLength));
        });
  state.counters["engine_sweeps_per_s"] = double(state.iterations()) * 1024 / t.first;
  state.counters["bullet_sweeps_per_s"] = double(state.iterations()) * 1024 / t.second;
  state.counters["overhead_ratio"] = t.first / t.second;
}
BENCHMARK(BM_CapsuleCastOverhead)->Unit(benchmark::kMillisecond);

// A walker (radius 0.4, height 1.8) running at 7.5 m/s over the terrain and into the rocks, one
// move a 60 Hz frame with gravity, turning now and then; against one Bullet sweep of the same
// capsule by a frame's run from the same places.
void BM_CharacterMoveOverhead(benchmark::State& state) {
  RayWorld& w = rayWorld();
  btDiscreteDynamicsWorld* bw = w.world.bulletWorld();
  Object* o = createObject("Walker");
  o->transform().setPosition(w.feet[0] - Vec3{0, 1, 0});
  auto* cc = o->addComponent<CharacterController>();
  cc->setRadius(0.4f);
  cc->setHeight(1.8f);
  cc->setCenter({0, 0.9f, 0});
  const float run = 7.5f / 60;
  Interleaved t;
  size_t turn = 0, grounded = 0, moves = 0;
  std::vector<Vec3> from(256);
  for (auto _ : state) {
    const Vec3 way = w.ways[turn++ & 4095];
    t.run(
        [&] {
          for (size_t i = 0; i < 256; ++i) {
            from[i] = o->transform().position();
            cc->move(way * run + Vec3{0, cc->isGrounded() ? -0.005f : -0.1f, 0});
            grounded += cc->isGrounded();
          }
        },
        [&] {
          for (size_t i = 0; i < 256; ++i)
            benchmark::DoNotOptimize(bulletSweep(bw, from[i] + Vec3{0, 0.4f, 0}, way, run));
        });
    moves += 256;
    // Back inside the terrain's middle when it wandered near an edge.
    const Vec3 p = o->transform().position();
    if (p.x < 20 || p.x > 492 || p.z < 20 || p.z > 492)
      o->transform().setPosition(w.feet[turn & 4095] - Vec3{0, 1, 0});
  }
  state.counters["moves_per_s"] = double(moves) / t.first;
  state.counters["move_per_bullet_sweep"] = t.first / t.second;
  state.counters["grounded_share"] = double(grounded) / double(moves);
}
BENCHMARK(BM_CharacterMoveOverhead)->Unit(benchmark::kMillisecond);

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
