// Building the weapons' models the first time (their meshes and textures, before anything
// caches them): each weapon alone and all five, as a mission start or the weapon screen does.
// Counters: triangles and renderers (draw calls) of the models built.
#include <benchmark/benchmark.h>

#include <memory>

#include "content/frontend_screens.h"
#include "content/frontend_tables.h"
#include "engine/core/engine.h"
#include "engine/render/components.h"

namespace {

void buildModels(benchmark::State& state, int first, int last) {
  engine::log::setStderrEnabled(false);
  double triangles = 0, renderers = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto e = std::make_unique<engine::Engine>();
    state.ResumeTiming();
    triangles = renderers = 0;
    for (int i = first; i <= last; ++i) {
      engine::Object* gun = content::weaponModel(i, nullptr);
      for (auto* r : gun->getComponentsInChildren<engine::render::MeshRenderer>(true)) {
        triangles += double(r->mesh->triangleCount());
        ++renderers;
      }
    }
    state.PauseTiming();
    e.reset();
    state.ResumeTiming();
  }
  state.counters["triangles"] = triangles;
  state.counters["renderers"] = renderers;
}

void BM_WeaponModel(benchmark::State& state) {
  buildModels(state, int(state.range(0)), int(state.range(0)));
}
BENCHMARK(BM_WeaponModel)
    ->DenseRange(0, int(content::kWeapons.size()) - 1)
    ->Unit(benchmark::kMillisecond);

void BM_AllWeaponModels(benchmark::State& state) {
  buildModels(state, 0, int(content::kWeapons.size()) - 1);
}
BENCHMARK(BM_AllWeaponModels)->Unit(benchmark::kMillisecond);

}  // namespace
