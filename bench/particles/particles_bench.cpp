// Curl-noise particles: particle steps per second of the kernel on the CPU backend (lanes and
// plain scalar, 1 thread, 4 threads, every core) and on GL compute (Mesa llvmpipe headless),
// side by side; the pool read-back of one Emit; building the combined mesh; a frame with five
// live effects of 10,000. Counters: steps/s is particle steps per second of wall time.
#include <benchmark/benchmark.h>

#include <thread>

#include "engine/core/engine.h"
#include "engine/gpu/device.h"
#include "engine/render/render_system.h"
#include "particles/CurlParticle.h"
#include "particles/CurlParticleUtility.h"
#include "particles/curl_kernels.h"

using namespace CurlNoiseParticleSystem;

namespace {

[[maybe_unused]] std::shared_ptr<engine::render::Mesh> quad() {
  auto m = std::make_shared<engine::render::Mesh>();
  m->setVertices({{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}});
  m->setUv(0, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  m->setTriangles({0, 1, 2, 0, 2, 3});
  return m;
}

// Particles spread through the plume, all live for the whole run.
std::vector<Particle> cloud(int n) {
  std::vector<Particle> ps{size_t(n), Particle{}};
  for (int i = 0; i < n; ++i) {
    Particle& q = ps[size_t(i)];
    q.id = i;
    q.active = 1;
    q.position = {float(i % 37) * 0.08f - 1.5f, float(i % 53) * 0.1f - 2.0f,
                  float(i % 41) * 0.07f - 1.4f};
    q.liefTime = 1e9f;
  }
  return ps;
}

void noDeath(void*, uint32_t) {}

// The kernel's step by itself on one thread: lanes against plain scalar float.
void BM_StepOneThread(benchmark::State& state) {
  bool lanes = state.range(0) != 0;
  auto table = Utility::CurlParticleUtility::CreateGrid(100);
  field::Inputs in;
  in.time = 2.5f;
  field::Params p = field::derive(in);
  auto ps = cloud(10000);
  for (auto _ : state) {
    if (lanes)
      kernels::stepLanes(p, table.data(), 1e-4f, ps.data(), 0, 10000, noDeath, nullptr);
    else
      kernels::stepScalar(p, table.data(), 1e-4f, ps.data(), 0, 10000, noDeath, nullptr);
    benchmark::ClobberMemory();
  }
  state.counters["steps/s"] =
      benchmark::Counter(double(state.iterations()) * 10000, benchmark::Counter::kIsRate);
  state.SetLabel(lanes ? "lanes" : "scalar");
}
BENCHMARK(BM_StepOneThread)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
