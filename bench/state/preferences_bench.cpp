// Preferences over the durable store: Save (four ints in one batch), and the fresh record that
// every Instance() access loads.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/store/sqlite_store.h"
#include "state/GlobalValue.h"
#include "state/Preferences.h"

namespace {

namespace fs = std::filesystem;
using engine::storage::Sync;

// Makes a uniquely named folder for one benchmark run and removes it with its contents afterwards.
// Each benchmark declares it before the Engine, so it is destroyed after the Engine and the store
// the Engine was given.
struct Folder {
  Folder() {
    std::string p = (fs::temp_directory_path() / "dh-bench-state-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, hence the modifiable string.
    path = mkdtemp(p.data());
  }
  ~Folder() {
    // With an error code, a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

void BM_PreferencesSave(benchmark::State& state) {
  Folder f;
  engine::Engine e;
  const Sync sync = state.range(0) ? Sync::Full : Sync::Normal;
  e.setStore(
      std::make_unique<engine::storage::SqliteStore>(f.path, engine::storage::StoreOptions{sync}));
  Preferences p = Preferences::Instance();
  int v = 0;
  for (auto _ : state) {
    // The score differs on each pass, so no Save repeats the values of the one before.
    p._score = ++v;
    p.Save();
  }
  state.SetLabel(sync == Sync::Full ? "synchronous=FULL" : "synchronous=NORMAL");
}
BENCHMARK(BM_PreferencesSave)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_PreferencesInstance(benchmark::State& state) {
  Folder f;
  engine::Engine e;
  e.setStore(std::make_unique<engine::storage::SqliteStore>(f.path));
  Preferences::Instance().Level(3);
  for (auto _ : state) benchmark::DoNotOptimize(Preferences::Instance().Level());
}
BENCHMARK(BM_PreferencesInstance);

void BM_GlobalValueRead(benchmark::State& state) {
  Folder f;
  engine::Engine e;
  e.setStore(std::make_unique<engine::storage::SqliteStore>(f.path));
  // Runs before the loop, so its cost isn't timed.
  GlobalValue::TotalScore(500);
  for (auto _ : state) benchmark::DoNotOptimize(GlobalValue::TotalScore());
}
BENCHMARK(BM_GlobalValueRead);

}  // namespace
