// Crowd update cost per agent with 500 agents; nav-mesh build of a 512 x 512 world-unit terrain.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/nav/nav.h"
#include "engine/terrain/terrain.h"

using namespace engine;

namespace {

// Heights stay between 15 and 45 (30 plus or minus 12 and 3), inside the terrain's vertical size
// of 80. Agents take their y from this function too, which puts them at ground level.
float hills(float x, float z) {
  return 30 + 12 * std::sin(x * 0.021f) * std::cos(z * 0.017f) +
         3 * std::sin(x * 0.09f + z * 0.05f);
}

// One more sample than units a side, as in 513 over 512, makes each grid cell 1 unit wide.
std::shared_ptr<TerrainData> terrain(int res, float size) {
  auto d = std::make_shared<TerrainData>();
  d->setHeightmapResolution(res);
  d->setSize({size, 80, size});
  d->setHeights(hills);
  return d;
}

void BM_NavMeshBuild512(benchmark::State& state) {
  auto data = terrain(513, 512);
  // The geometry is gathered once outside the loop, so its cost stays out of the build time.
  nav::NavGeometry g;
  g.addGrid({0, 0, 0}, data->cellSize(), data->heightmapResolution(), data->heights());
  nav::NavSettings s;
  int polys = 0;
  for (auto _ : state) {
    auto mesh = nav::buildNavMesh(g, s);
    polys = mesh ? nav::polygonCount(*mesh) : 0;
  }
  state.counters["polygons"] = polys;
  state.counters["triangles_in"] = double(g.triangleCount());
}
BENCHMARK(BM_NavMeshBuild512)->Unit(benchmark::kMillisecond)->Iterations(3);

// 500 agents wandering over a 256 x 256 terrain; each frame runs the crowd and writes every
// agent's object back (y from the terrain).
void BM_CrowdUpdate500(benchmark::State& state) {
  log::setStderrEnabled(false);
  Engine engine;
  nav::NavSystem& navs = nav::install(engine);
  Object* t = createObject("Terrain");
  auto* terr = t->addComponent<Terrain>();
  terr->terrainData = terrain(257, 256);
  std::mt19937 rng(11);
  // Keeps starts and destinations 10 units inside the edges; the fixed seed repeats the same
  // sequence on each run.
  std::uniform_real_distribution<float> xz(10, 246);
  std::vector<NavAgent*> agents;
  for (int i = 0; i < 500; ++i) {
    Object* o = createObject("Agent");
    const float x = xz(rng), z = xz(rng);
    o->transform().setPosition({x, hills(x, z), z});
    auto* a = o->addComponent<NavAgent>();
    a->setSpeed(6);
    a->setAcceleration(20);
    agents.push_back(a);
  }
  // The navigation data must be ready before the first destinations are set, hence a frame, the
  // wait and another frame.
  engine.frame(0.02f);
  navs.waitUntilReady();
  engine.frame(0.02f);
  auto retarget = [&](NavAgent* a) {
    const float x = xz(rng), z = xz(rng);
    a->setDestination({x, hills(x, z), z});
  };
  for (NavAgent* a : agents) retarget(a);
  using Clock = std::chrono::steady_clock;
  double seconds = 0;
  for (auto _ : state) {
    // Agents without a path get a new goal so the crowd keeps moving; this comes before the clock
    // is read, so us_per_agent leaves it out.
    for (NavAgent* a : agents)
      if (!a->hasPath()) retarget(a);
    const auto t0 = Clock::now();
    engine.frame(0.02f);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  state.counters["agents_on_mesh"] = navs.agentCount();
  // A mean frame of 2 ms gives 2000 / 500 = 4 us; the divisor must match the number of agents
  // created above.
  state.counters["us_per_agent"] = seconds * 1e6 / double(state.iterations()) / 500.0;
}
BENCHMARK(BM_CrowdUpdate500)->Unit(benchmark::kMillisecond);

}  // namespace
