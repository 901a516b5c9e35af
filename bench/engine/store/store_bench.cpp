// The durable store: reads from the cache, durable single writes and batches (per sync
// setting), and opening (integrity check plus backup). Files go to a fresh folder under /tmp.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/store/sqlite_store.h"

namespace {

using engine::storage::SqliteStore;
using engine::storage::StoreOptions;
using engine::storage::Sync;
namespace fs = std::filesystem;

struct Folder {
  Folder() {
    std::string p = (fs::temp_directory_path() / "dh-bench-store-XXXXXX").string();
    path = mkdtemp(p.data());
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

// A store shaped like a played-in game: about sixty keys.
void fill(SqliteStore& s) {
  s.batch([&] {
    for (int i = 0; i < 20; ++i) s.setInt("gun" + std::to_string(i), i % 2);
    for (int i = 0; i < 30; ++i) s.setInt("LevelCompleted" + std::to_string(i), 1);
    s.setInt("TotalCoins", 4200);
    s.setString("CurrentLevelName", "Level 12");
    s.setFloat("PlayerX", 12.5f);
  });
}

Sync syncOf(const benchmark::State& state) {
  return state.range(0) ? Sync::Full : Sync::Normal;
}
const char* syncName(Sync s) {
  return s == Sync::Full ? "synchronous=FULL" : "synchronous=NORMAL";
}

void BM_ReadIntFromCache(benchmark::State& state) {
  Folder f;
  SqliteStore s(f.path);
  fill(s);
  for (auto _ : state) benchmark::DoNotOptimize(s.getInt("TotalCoins"));
}
BENCHMARK(BM_ReadIntFromCache);

void BM_ReadStringFromCache(benchmark::State& state) {
  Folder f;
  SqliteStore s(f.path);
  fill(s);
  for (auto _ : state) benchmark::DoNotOptimize(s.getString("CurrentLevelName"));
}
BENCHMARK(BM_ReadStringFromCache);

void BM_ReadAbsentKey(benchmark::State& state) {
  Folder f;
  SqliteStore s(f.path);
  fill(s);
  for (auto _ : state) benchmark::DoNotOptimize(s.getInt("LevelCompleted99"));
}
BENCHMARK(BM_ReadAbsentKey);

// One durable write: one WAL commit (synced to the device with FULL).
void BM_DurableSetInt(benchmark::State& state) {
  Folder f;
  SqliteStore s(f.path, StoreOptions{syncOf(state)});
  fill(s);
  int v = 0;
  for (auto _ : state) s.setInt("TotalCoins", ++v);
  state.SetLabel(syncName(syncOf(state)));
}
BENCHMARK(BM_DurableSetInt)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Four ints in one batch: one commit.
void BM_DurableBatchOfFour(benchmark::State& state) {
  Folder f;
  SqliteStore s(f.path, StoreOptions{syncOf(state)});
  fill(s);
  int v = 0;
  for (auto _ : state) {
    ++v;
    s.batch([&] {
      s.setInt("_sound", v);
      s.setInt("_Level", v);
      s.setInt("_LevelUnlock", v);
      s.setInt("_score", v);
    });
  }
  state.SetLabel(syncName(syncOf(state)));
}
BENCHMARK(BM_DurableBatchOfFour)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Start-up: integrity check, loading the cache, and the backup.
void BM_OpenStore(benchmark::State& state) {
  Folder f;
  {
    SqliteStore s(f.path);
    fill(s);
  }
  for (auto _ : state) {
    SqliteStore s(f.path);
    benchmark::DoNotOptimize(s.getInt("TotalCoins"));
  }
}
BENCHMARK(BM_OpenStore)->Unit(benchmark::kMillisecond);

}  // namespace
