// The physics step with raycast vehicles driving over a 513 x 513 terrain: none (the terrain
// alone), one and twenty, each with four wheel rays a step.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/physics/vehicle.h"

using namespace engine;

namespace {

// Times one fixed physics step while cars circle on a rolling terrain. Drive owns the engine and
// its world; its constructor builds the terrain and n cars, lets them settle and sets the
// steering. The benchmark then alternates drive(), which sets the throttle and brings back strays,
// with one world step, and sums grounded wheels for a counter. cars and starts are filled
// together, so one index means the same car in both.
struct Drive {
  Engine engine;
  // Must stay declared after engine: members are initialised in declaration order, and install
  // needs a constructed engine.
  physics::PhysicsWorld& world = physics::install(engine);
  std::vector<RaycastVehicle*> cars;
  std::vector<Vec3> starts;

  explicit Drive(int n) {
    log::setStderrEnabled(false);
    auto data = std::make_shared<TerrainData>();
    data->setHeightmapResolution(513);
    data->setSize({512, 100, 512});
    data->setHeights([](float x, float z) {
      return 40 + 6 * std::sin(x * 0.031f) * std::cos(z * 0.027f) +
             0.4f * std::sin(x * 0.5f + z * 0.3f);
    });
    Object* t = createObject("Terrain");
    t->addComponent<Terrain>()->terrainData = data;
    t->addComponent<TerrainCollider>();
    for (int i = 0; i < n; ++i) {
      Object* o = createObject("Car");
      // Five cars to a row, 80 apart: car 7 stands at x = 60 + 2 * 80 = 220, z = 60 + 80 = 140.
      // Twenty cars reach x = 380, z = 300, within the 512 terrain.
      const float x = 60 + float(i % 5) * 80, z = 60 + float(i / 5) * 80;
      o->transform().setPosition({x, data->sampleHeight(x, z) + 1.5f, z});
      o->transform().setEulerAngles({0, float(i) * 37, 0});
      o->addComponent<BoxCollider>()->setSize({1.9f, 1, 4.2f});
      o->addComponent<Rigidbody>()->setMass(1400);
      auto* v = o->addComponent<RaycastVehicle>();
      v->suspensionStiffness = 22;
      for (float wx : {-0.86f, 0.86f})
        for (float wz : {1.32f, -1.32f})
          v->wheels.push_back({{wx, -0.25f, wz}, 0.45f, 0.45f, wz > 0, true, wz < 0});
      cars.push_back(v);
      // Taken before settling, so a reset car drops again from 1.5 above the ground.
      starts.push_back(o->transform().position());
    }
    for (int i = 0; i < 50; ++i) world.onFixedStep(0.02f);  // settled on their springs
    for (size_t i = 0; i < cars.size(); ++i)
      cars[i]->setSteering(i % 2 ? 12.0f : -12.0f);  // circling, so they stay on the terrain
  }
  // Driving at about 10 units/s; one that has left its circle (a tumble) starts again.
  void drive() {
    for (size_t i = 0; i < cars.size(); ++i) {
      RaycastVehicle* c = cars[i];
      c->setEngineForce(c->forwardSpeed() < 10 ? 1500.0f : 0.0f);
      // Squared distances spare the square root; the limit is 60 units from the start.
      if ((c->transform().position() - starts[i]).sqrLength() > 60 * 60) {
        c->transform().setPositionAndRotation(starts[i], Quat::identity());
        c->getComponent<Rigidbody>()->setVelocity({});
      }
    }
  }
};

void BM_PhysicsStepWithVehicles(benchmark::State& state) {
  Drive d(int(state.range(0)));
  int grounded = 0;
  for (auto _ : state) {
    d.drive();
    d.world.onFixedStep(0.02f);
    for (auto* c : d.cars) grounded += c->groundedWheels();
  }
  state.counters["vehicles"] = double(d.cars.size());
  // Share of wheel rays that hit, 1 when every wheel touched in every step; with no cars the
  // divisor would be zero.
  state.counters["wheels_grounded"] =
      d.cars.empty() ? 0 : double(grounded) / double(state.iterations() * 4 * d.cars.size());
}
BENCHMARK(BM_PhysicsStepWithVehicles)->Arg(0)->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace
