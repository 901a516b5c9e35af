// The level-file codec (encode, decode, and both as a round trip in memory) beside its peer,
// mono's .NET binary formatter doing the same round trip, for 10 and 300 levels. The peer runs
// as a child program (compiled here with mcs) that times itself after a warm-up; at exit the
// ratios are printed (goal: at least 50), by wall time and by processor time (steadier on a
// busy machine). Without mono the peer runs are skipped.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <new>
#include <string>

#include "state/Nrbf.h"

// Counts the allocations of this program, for the "allocs" counters. (GCC takes the inlined
// replacements for a mismatch of new and free.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
size_t gAllocations = 0;
}
void* operator new(size_t n) {
  ++gAllocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}

namespace {

namespace fs = std::filesystem;

state::LevelData levels(int n) {
  state::LevelData d;
  d.unlock.emplace(static_cast<size_t>(n));
  for (int i = 0; i < n / 3; ++i) (*d.unlock)[size_t(i)] = true;
  d.isGameStartedFirstTime = false;
  return d;
}

// Allocations of one call of `fn`.
template <typename Fn>
double allocationsOf(Fn&& fn) {
  const size_t before = gAllocations;
  fn();
  return double(gAllocations - before);
}

void BM_NrbfEncode(benchmark::State& s) {
  const state::LevelData d = levels(int(s.range(0)));
  for (auto _ : s) benchmark::DoNotOptimize(state::nrbf::encode(d));
  s.counters["allocs"] = allocationsOf([&] { benchmark::DoNotOptimize(state::nrbf::encode(d)); });
}
BENCHMARK(BM_NrbfEncode)->Arg(10)->Arg(300);

void BM_NrbfDecode(benchmark::State& s) {
  const auto bytes = state::nrbf::encode(levels(int(s.range(0))));
  for (auto _ : s) benchmark::DoNotOptimize(state::nrbf::decode(bytes));
  s.counters["allocs"] =
      allocationsOf([&] { benchmark::DoNotOptimize(state::nrbf::decode(bytes)); });
}
BENCHMARK(BM_NrbfDecode)->Arg(10)->Arg(300);

// Runs `command` through the shell and returns its standard output ("" on failure).
std::string output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  return pclose(p) == 0 ? out : std::string();
}

// The peer program, compiled once into the temporary folder (removed at exit); "" without mono.
const std::string& peer() {
  static const fs::path path =
      fs::temp_directory_path() / ("nrbf-peer-" + std::to_string(getpid()) + ".exe");
  static const std::string exe = [] {
    if (output("command -v mcs && command -v mono").empty()) return std::string();
    if (std::system(("mcs -nologo -out:" + path.string() + " " DH_PEER_CS " >/dev/null").c_str()))
      return std::string();
    std::atexit([] {
      std::error_code ec;
      fs::remove(path, ec);
    });
    return path.string();
  }();
  return exe;
}

struct Times {
  double wall = 0, cpu = 0;  // a round trip [ns]
};
std::map<int, Times>& peerNs() {
  static std::map<int, Times> m;
  return m;
}

double threadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

void BM_MonoRoundTrip(benchmark::State& s) {
  const int n = int(s.range(0));
  if (peer().empty()) {
    s.SkipWithError("no mono (mcs and mono) on this machine");
    return;
  }
  Times t;
  for (auto _ : s) {
    const std::string text = output("mono " + peer() + " " + std::to_string(n) + " 20000");
    if (std::sscanf(text.c_str(), "%lf %lf", &t.wall, &t.cpu) != 2 || !(t.wall > 0) ||
        !(t.cpu > 0)) {
      s.SkipWithError("the peer failed");
      return;
    }
    s.SetIterationTime(t.wall * 1e-9);
  }
  s.counters["cpu_ns"] = t.cpu;
  peerNs()[n] = t;
}
BENCHMARK(BM_MonoRoundTrip)
    ->Arg(10)
    ->Arg(300)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kNanosecond);

void BM_NrbfRoundTrip(benchmark::State& s) {
  const int n = int(s.range(0));
  const state::LevelData d = levels(n);
  const auto t0 = std::chrono::steady_clock::now();
  const double c0 = threadCpuNs();
  for (auto _ : s) {
    auto back = state::nrbf::decode(state::nrbf::encode(d));
    benchmark::DoNotOptimize(back);
  }
  const Times ours{
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
          double(s.iterations()),
      (threadCpuNs() - c0) / double(s.iterations())};
  if (!peerNs().count(n)) return;
  s.counters["x_faster"] = peerNs()[n].wall / ours.wall;
  s.counters["x_faster_cpu"] = peerNs()[n].cpu / ours.cpu;
  // Google Benchmark runs this several times to choose the count; the last run is the figure.
  static std::map<int, Times>& last = *new std::map<int, Times>;
  if (last.empty())
    std::atexit([] {
      for (auto [levels, o] : last) {
        const Times p = peerNs()[levels];
        std::printf(
            "codec, %d levels: a round trip takes %.0f ns (%.0f ns of processor time), "
            "the peer's %.0f ns (%.0f ns): %.1fx faster (%.1fx by processor time; goal: "
            "50x)\n",
            levels, o.wall, o.cpu, p.wall, p.cpu, p.wall / o.wall, p.cpu / o.cpu);
      }
    });
  last[n] = ours;
}
BENCHMARK(BM_NrbfRoundTrip)->Arg(10)->Arg(300);

}  // namespace
