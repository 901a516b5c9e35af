// Cold start: the wall time from starting the game to the end of its first frame, headless at
// 1280 x 720 with a fresh data folder, for the first scene of the build and for the gameplay
// scene "Main", against a bare program that makes a surfaceless EGL GL ES 3 context, clears and
// reads one frame (bare_egl.cpp). Each program runs as a child process, in turns, kRuns times;
// the figure is the median. At exit the ratios to the bare program are printed (goals: the first
// scene at most 2.1x, "Main" at most 3x).
//
// The driver keeps the machine code of the shaders it compiles in its disk cache (Mesa's, in
// ~/.cache), so the measured starts are those of a machine that has run the game before. The first
// start on a fresh machine, with an empty cache, is measured once before them and printed beside
// (each program with a cache folder of its own, removed after).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr int kRuns = 9;

// Runs the program with its output dropped (with the driver's shader cache in `shaderCache` when
// one is given); the wall time [s], or a negative number on failure.
double timed(const std::vector<std::string>& argv, const std::string& shaderCache = {}) {
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    if (!shaderCache.empty()) setenv("MESA_SHADER_CACHE_DIR", shaderCache.c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

std::vector<std::string> game(const std::string& dataDir, const char* scene) {
  std::vector<std::string> a = {DH_GAME,    "--headless", "--frames",   "1",     "--width", "1280",
                                "--height", "720",        "--data-dir", dataDir, "--ads",   "off"};
  if (scene) a.insert(a.end(), {"--scene", scene});
  return a;
}

struct Figures {
  double bare = 0, first = 0, main = 0;
  double freshBare = 0, freshFirst = 0, freshMain = 0;  // with an empty shader cache
};

// All three programs, in turns, kRuns times (so a busy moment of the machine hits all alike).
const Figures& figures() {
  static const Figures f = [] {
    std::vector<double> bare, first, main;
    const fs::path base = fs::temp_directory_path() / ("coldstart-" + std::to_string(getpid()));
    Figures r;
    {
      std::error_code ec;
      fs::remove_all(base, ec);
      for (const char* d : {"a", "cache-bare", "cache-first", "cache-main"})
        fs::create_directories(base / d);
      r.freshBare = timed({DH_BARE_EGL}, (base / "cache-bare").string());
      r.freshFirst = timed(game((base / "a").string(), nullptr), (base / "cache-first").string());
      fs::remove_all(base / "a", ec);
      fs::create_directories(base / "a");
      r.freshMain = timed(game((base / "a").string(), "Main"), (base / "cache-main").string());
    }
    for (int i = 0; i < kRuns; ++i) {
      std::error_code ec;
      fs::remove_all(base, ec);
      fs::create_directories(base / "a");
      fs::create_directories(base / "b");
      bare.push_back(timed({DH_BARE_EGL}));
      first.push_back(timed(game((base / "a").string(), nullptr)));
      main.push_back(timed(game((base / "b").string(), "Main")));
    }
    std::error_code ec;
    fs::remove_all(base, ec);
    auto median = [](std::vector<double> v) {
      if (std::any_of(v.begin(), v.end(), [](double x) { return x < 0; })) return -1.0;
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    r.bare = median(bare);
    r.first = median(first);
    r.main = median(main);
    if (r.bare > 0 && r.first > 0 && r.main > 0)
      std::atexit([] {
        const Figures& g = figures();
        std::printf(
            "cold start (median of %d): bare EGL %.0f ms; first scene %.0f ms, %.2fx "
            "(goal 2.1x); \"Main\" %.0f ms, %.2fx (goal 3x)\n",
            kRuns, g.bare * 1e3, g.first * 1e3, g.first / g.bare, g.main * 1e3, g.main / g.bare);
        if (g.freshBare > 0 && g.freshFirst > 0 && g.freshMain > 0)
          std::printf(
              "first start on a fresh machine (empty shader cache, one run each): bare EGL %.0f "
              "ms; first scene %.0f ms, %.2fx; \"Main\" %.0f ms, %.2fx\n",
              g.freshBare * 1e3, g.freshFirst * 1e3, g.freshFirst / g.freshBare, g.freshMain * 1e3,
              g.freshMain / g.freshBare);
      });
    return r;
  }();
  return f;
}

void report(benchmark::State& state, double Figures::*which) {
  const Figures& f = figures();
  const double s = f.*which;
  if (s < 0) {
    state.SkipWithError("a program failed (no GL ES context here?)");
    return;
  }
  for (auto _ : state) state.SetIterationTime(s);
  if (which != &Figures::bare) state.counters["x_bare"] = s / f.bare;
}

void BM_ColdStartBareEgl(benchmark::State& s) {
  report(s, &Figures::bare);
}
void BM_ColdStartFirstScene(benchmark::State& s) {
  report(s, &Figures::first);
}
void BM_ColdStartMain(benchmark::State& s) {
  report(s, &Figures::main);
}
BENCHMARK(BM_ColdStartBareEgl)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdStartFirstScene)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdStartMain)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
