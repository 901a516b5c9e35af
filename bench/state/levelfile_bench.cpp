// The level file: a save (temporary file, flush, backup link, rename, folder flush) and a load
// (read and decode), for 10 and 300 levels. The folder is $DH_BENCH_DIR, else the system's
// temporary folder; a save's time is mostly the file system's flushes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/log.h"
#include "state/LevelFile.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
  Folder() {
    const char* base = std::getenv("DH_BENCH_DIR");
    std::string pattern =
        ((base ? fs::path(base) : fs::temp_directory_path()) / "levelbench-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

state::LevelData levels(int n) {
  state::LevelData d;
  d.unlock.emplace(static_cast<size_t>(n));
  for (int i = 0; i < n / 3; ++i) (*d.unlock)[size_t(i)] = true;
  d.isGameStartedFirstTime = false;
  return d;
}

void BM_LevelFileSave(benchmark::State& s) {
  Folder folder;
  state::LevelFile file(folder.path);
  const state::LevelData d = levels(int(s.range(0)));
  for (auto _ : s)
    if (!file.save(d)) s.SkipWithError("save failed");
}
BENCHMARK(BM_LevelFileSave)->Arg(10)->Arg(300)->Unit(benchmark::kMicrosecond);

void BM_LevelFileLoad(benchmark::State& s) {
  Folder folder;
  state::LevelFile file(folder.path);
  file.save(levels(int(s.range(0))));
  for (auto _ : s) {
    auto loaded = file.load();
    if (!loaded.data) s.SkipWithError("load failed");
    benchmark::DoNotOptimize(loaded);
  }
}
BENCHMARK(BM_LevelFileLoad)->Arg(10)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace
