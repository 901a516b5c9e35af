// Cold start: the wall time from starting the game to the end of its first frame, headless at
// 1280 x 720 with a fresh data folder, for the first scene of the build and for the gameplay
// scene "Main", against a bare program that makes a surfaceless EGL GL ES 3 context, clears and
// reads one frame (bare_egl.cpp). Each program runs as a child process, in turns, kRuns times;
// the figure is the median. At exit the ratios to the bare program are printed (goals: the first
// scene at most 2.1x, "Main" at most 3x).
//
// The end of the first frame is when the program says so on the descriptor given with
// --ready-fd: the game once its first frame is complete to the last pixel, the bare program once
// its frame is read back. The time to the end of the process (the game saves and closes its
// store, and the system takes back its memory) is printed beside.
//
// The driver keeps the machine code of the shaders it compiles in its disk cache (Mesa's, in
// ~/.cache), so the measured starts are those of a machine that has run the game before. The first
// start on a fresh machine, with an empty cache, is measured once before them and printed beside
// (each program with a cache folder of its own, removed after).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// A start: the wall times to the end of the first frame and to the end of the process [s]
// (negative when the program failed or never said that its frame was complete).
struct Start {
  double ready = -1, exit = -1;
};

// Runs the program with its output dropped (with the driver's shader cache in `shaderCache` when
// one is given), telling it to report its first frame on a pipe.
Start timed(std::vector<std::string> argv, const std::string& shaderCache = {}) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  constexpr int kReadyFd = 3;
  argv.insert(argv.end(), {"--ready-fd", std::to_string(kReadyFd)});
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    if (!shaderCache.empty()) setenv("MESA_SHADER_CACHE_DIR", shaderCache.c_str(), 1);
    ::close(pipeFds[0]);
    if (pipeFds[1] != kReadyFd) {
      ::dup2(pipeFds[1], kReadyFd);
      ::close(pipeFds[1]);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  ::close(pipeFds[1]);
  auto since = [t0] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  Start r;
  std::string said;
  char buf[16];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    said.append(buf, size_t(n));
    if (said.find('\n') != std::string::npos) break;
  }
  const double ready = since();
  ::close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  r.exit = since();
  if (said == "ready\n") r.ready = ready;
  return r;
}

std::vector<std::string> game(const std::string& dataDir, const char* scene) {
  std::vector<std::string> a = {DH_GAME,    "--headless", "--frames",   "1",     "--width", "1280",
                                "--height", "720",        "--data-dir", dataDir, "--ads",   "off"};
  if (scene) a.insert(a.end(), {"--scene", scene});
  return a;
}

struct Figures {
  Start bare, first, main;                 // medians
  Start freshBare, freshFirst, freshMain;  // with an empty shader cache
};

// The median of each time, or negative where a run failed.
Start median(const std::vector<Start>& runs) {
  auto of = [&](double Start::*which) {
    std::vector<double> v;
    for (const Start& s : runs) v.push_back(s.*which);
    if (v.empty() || std::any_of(v.begin(), v.end(), [](double x) { return x < 0; })) return -1.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  return {of(&Start::ready), of(&Start::exit)};
}

bool complete(std::initializer_list<Start> starts) {
  return std::all_of(starts.begin(), starts.end(),
                     [](const Start& s) { return s.ready > 0 && s.exit > 0; });
}

// One line of figures: the three programs to `which` end, the ratios to the bare program.
void printLine(const char* what, const Start& bare, const Start& first, const Start& main,
               double Start::*which, const char* goals) {
  const double b = bare.*which, f = first.*which, m = main.*which;
  std::printf("%s: bare EGL %.0f ms; first scene %.0f ms, %.2fx%s; \"Main\" %.0f ms, %.2fx%s\n",
              what, b * 1e3, f * 1e3, f / b, goals ? " (goal 2.1x)" : "", m * 1e3, m / b,
              goals ? " (goal 3x)" : "");
}

// All three programs, in turns, kRuns times (so a busy moment of the machine hits all alike).
const Figures& figures() {
  static const Figures f = [] {
    std::vector<Start> bare, first, main;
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
    r.bare = median(bare);
    r.first = median(first);
    r.main = median(main);
    if (complete({r.bare, r.first, r.main}))
      std::atexit([] {
        const Figures& g = figures();
        char what[64];
        std::snprintf(what, sizeof what, "cold start (median of %d)", kRuns);
        printLine(what, g.bare, g.first, g.main, &Start::ready, "goals");
        printLine("to the end of the process", g.bare, g.first, g.main, &Start::exit, nullptr);
        if (complete({g.freshBare, g.freshFirst, g.freshMain}))
          printLine("first start on a fresh machine (empty shader cache, one run each)",
                    g.freshBare, g.freshFirst, g.freshMain, &Start::ready, nullptr);
      });
    return r;
  }();
  return f;
}

void report(benchmark::State& state, Start Figures::*which) {
  const Figures& f = figures();
  const Start s = f.*which;
  if (s.ready < 0 || s.exit < 0) {
    state.SkipWithError("a program failed (no GL ES context here?)");
    return;
  }
  for (auto _ : state) state.SetIterationTime(s.ready);
  state.counters["to_exit_ms"] = s.exit * 1e3;
  if (which != &Figures::bare) {
    state.counters["x_bare"] = s.ready / f.bare.ready;
    state.counters["x_bare_to_exit"] = s.exit / f.bare.exit;
  }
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
