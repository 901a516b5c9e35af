// Per-frame cost of many behaviours against a plain loop of virtual calls; cloning; routines.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "plain_loop.h"

using namespace engine;

namespace {

struct Empty : Behaviour {
  void onUpdate() override {}
};

// One frame of the engine with N behaviours whose each-frame call does nothing.
void BM_FrameWithBehaviours(benchmark::State& state) {
  log::setStderrEnabled(false);
  Engine e;
  const int n = int(state.range(0));
  // 10 behaviours an object, as scenes group them.
  for (int i = 0; i < n / 10; ++i) {
    Object* o = createObject("O");
    for (int k = 0; k < 10; ++k) o->addComponent<Empty>();
  }
  e.frame(1.0f / 60.0f);  // starts
  for (auto _ : state) e.frame(1.0f / 60.0f);
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["ns_per_behaviour"] = benchmark::Counter(
      double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameWithBehaviours)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The same number of heap objects with an empty virtual update, made in another file so the
// compiler cannot see the type behind the call (as the engine's loop cannot).
void BM_PlainVirtualLoop(benchmark::State& state) {
  const int n = int(state.range(0));
  std::vector<std::unique_ptr<PlainBase>> owned = makePlainObjects(n);
  std::vector<PlainBase*> items;
  for (auto& p : owned) items.push_back(p.get());
  for (auto _ : state) {
    for (PlainBase* p : items) p->update();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["ns_per_behaviour"] = benchmark::Counter(
      double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainVirtualLoop)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Clone a 10-object template (a root, 9 children, a behaviour on each) and destroy it.
void BM_CloneAndDestroyTemplate(benchmark::State& state) {
  log::setStderrEnabled(false);
  Engine e;
  auto tmpl = e.resources().addTemplate("Raptor", [](Object& root) {
    root.addComponent<Empty>();
    for (int i = 0; i < 9; ++i) createObject("Part", &root)->addComponent<Empty>();
  });
  for (auto _ : state) {
    Object* o = instantiate(tmpl, {1, 0, 1}, Quat::identity());
    destroy(o);
    e.frame(1.0f / 60.0f);
  }
}
BENCHMARK(BM_CloneAndDestroyTemplate)->Unit(benchmark::kMicrosecond);

// The frame alone, to subtract from the clone figure.
void BM_EmptyFrame(benchmark::State& state) {
  Engine e;
  for (auto _ : state) e.frame(1.0f / 60.0f);
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

struct Looper : Behaviour {
  int64_t steps = 0;
  Routine oneStep() {
    co_await nextFrame();
    ++steps;
  }
  Routine forever() {
    for (;;) {
      co_await nextFrame();
      ++steps;
    }
  }
};

// Start a routine that runs to its first wait (and is resumed and ends on the next frame).
void BM_StartRoutine(benchmark::State& state) {
  Engine e;
  Looper* l = createObject("L")->addComponent<Looper>();
  const int batch = 1000;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) l->startRoutine(l->oneStep());
    state.PauseTiming();
    e.frame(1.0f / 60.0f);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_StartRoutine);

// Resume N waiting routines in one frame's routine pass.
void BM_ResumeRoutines(benchmark::State& state) {
  Engine e;
  Looper* l = createObject("L")->addComponent<Looper>();
  const int n = int(state.range(0));
  for (int i = 0; i < n; ++i) l->startRoutine(l->forever());
  for (auto _ : state) e.frame(1.0f / 60.0f);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ResumeRoutines)->Arg(1000)->Arg(10000);

}  // namespace
