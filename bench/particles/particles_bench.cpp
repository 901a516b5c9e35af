// Curl-noise particles: particle steps per second of the kernel on the CPU backend (lanes and
// plain scalar, 1 thread, 4 threads, every core) and on GL compute (Mesa llvmpipe headless),
// side by side; the pool read-back of one Emit; building the combined mesh; a frame with five
// live effects of 10,000. Counters: steps/s is particle steps per second of wall time.
#include <benchmark/benchmark.h>

#include <ctime>
#include <thread>

#include "engine/core/engine.h"
#include "engine/gpu/device.h"
#include "engine/render/render_system.h"
#include "particles/CurlParticle.h"
#include "particles/CurlParticleUtility.h"
#include "particles/curl_kernels.h"

using namespace CurlNoiseParticleSystem;

namespace {

std::shared_ptr<engine::render::Mesh> quad() {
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

double processSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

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

namespace {

// An effect whose particles all live through the run, spread through the plume by a burst.
CurlParticle* liveEffect(int particles, engine::Vec3 at = {}) {
  engine::Object* o = engine::createObject("Effect");
  o->setActive(false);
  o->transform().setPosition(at);
  auto* p = o->addComponent<CurlParticle>();
  p->_particleNumLimit = particles;
  p->_mesh = quad();
  p->_baseScale = 0.03f;
  p->_randomRange = 0.8f;
  p->_minLifeTime = p->_maxLifeTime = 1e6f;
  p->_curlParticleProfile = std::make_shared<CurlParticleProfile>();
  p->_curlParticleProfile->RisingForce = {0, 0.3f, 0};
  o->setActive(true);
  std::vector<ParticleParam> list;
  for (int i = 0; i < 20; ++i)
    list.push_back(
        {{at.x + float(i % 5) * 0.5f - 1, at.y + float(i / 5) * 0.5f, at.z}, {1, 0.6f, 0.3f}, 0});
  p->Burst(list, (particles + 19) / 20);
  return p;
}

// Backend 0: CPU with state.range(1) threads (0: every core); 1: GL compute (llvmpipe, its
// own threads, one per core unless LP_NUM_THREADS says otherwise). No camera: the step only.
void BM_ParticleSteps(benchmark::State& state) {
  int particles = int(state.range(0));
  bool gl = state.range(1) < 0;
  engine::Engine engine;
  if (gl) {
    engine.app().setScreenSize(64, 64);
    engine::render::install(engine);
    if (engine::gpu::device().backend() != engine::gpu::Backend::Gl) {
      state.SkipWithError("no GL ES 3.1 context");
      return;
    }
  } else {
    engine::gpu::install(engine).setDevice(engine::gpu::createCpuDevice(int(state.range(1))));
  }
  liveEffect(particles);
  const double cpu0 = processSeconds();
  for (auto _ : state) {
    engine.frame(1.0f / 60);
    engine::gpu::device().finish();
  }
  const double steps = double(state.iterations()) * particles;
  state.counters["steps/s"] = benchmark::Counter(steps, benchmark::Counter::kIsRate);
  // Processor time of every thread (the pool's or the driver's) a step: the work itself,
  // whatever else the machine runs, so the backends compare on a busy machine too.
  state.counters["cpu_ns/step"] = (processSeconds() - cpu0) * 1e9 / steps;
  state.SetLabel(engine::gpu::device().description());
}
void stepArgs(benchmark::internal::Benchmark* b) {
  int cores = int(std::thread::hardware_concurrency());
  for (int n : {10000, 100000}) {
    for (int t : {1, 4, cores}) b->Args({n, t});
    b->Args({n, -1});
  }
}
BENCHMARK(BM_ParticleSteps)->Apply(stepArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

// One Emit of 8 particles: the pool read-back waits for the work before it.
void BM_EmitReadBack(benchmark::State& state) {
  bool gl = state.range(0) != 0;
  engine::Engine engine;
  if (gl) {
    engine.app().setScreenSize(64, 64);
    engine::render::install(engine);
  }
  CurlParticle* p = liveEffect(10000);
  p->Stop();
  int n = 0;
  for (auto _ : state) {
    p->Emit(p->DefaultParam(), 8);
    if (++n % 1000 == 0) p->Stop();
  }
  state.SetLabel(engine::gpu::device().description());
}
BENCHMARK(BM_EmitReadBack)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_CombinedMesh(benchmark::State& state) {
  auto mesh = quad();
  int copies = Utility::CurlParticleUtility::MAX_VERTEX_NUM / 4;
  for (auto _ : state)
    benchmark::DoNotOptimize(Utility::CurlParticleUtility::CreateCombinedMesh(*mesh, copies));
  state.SetLabel("quad x 16383");
}
BENCHMARK(BM_CombinedMesh)->Unit(benchmark::kMillisecond);

// A 1280 x 720 frame with five live effects of 10,000 in view (step and draw), against the same
// frame without them. Arg 1: effects on CPU compute instead of GL.
void BM_FrameWithFiveEffects(benchmark::State& state) {
  int effects = int(state.range(0));
  bool cpu = state.range(1) != 0;
  engine::Engine engine;
  engine.app().setScreenSize(1280, 720);
  auto& rs = engine::render::install(engine);
  if (!rs.available()) {
    state.SkipWithError("no GL ES context");
    return;
  }
  if (cpu) engine::gpu::install(engine).setDevice(engine::gpu::createCpuDevice(0));
  engine::Object* cam = engine::createObject("Camera");
  cam->setTag("MainCamera");
  cam->addComponent<engine::render::Camera>();
  cam->transform().setPosition({0, 1.5f, -9});
  for (int i = 0; i < effects; ++i) liveEffect(10000, {float(i) * 2.5f - 5, 0, 0});
  for (int i = 0; i < 3; ++i) engine.frame(1.0f / 60);
  for (auto _ : state) {
    engine.frame(1.0f / 60);
    rs.finish();
  }
  state.SetLabel(fmt::format("{} effects, {}", effects, engine::gpu::device().description()));
}
BENCHMARK(BM_FrameWithFiveEffects)
    ->Args({0, 0})
    ->Args({5, 0})
    ->Args({5, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
