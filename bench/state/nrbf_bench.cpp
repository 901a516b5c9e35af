// The level-file codec (encode, decode, and both as a round trip in memory) beside its peer,
// mono's .NET binary formatter doing the same round trip, for 10 and 300 levels. The peer runs
// as a child program (compiled here with mcs) that times itself after a warm-up; each round trip
// of ours then prints how many times faster it is (goal: at least 50). Without mono the peer
// runs are skipped.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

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
  s.counters["allocs"] = allocationsOf([&] { benchmark::DoNotOptimize(state::nrbf::decode(bytes)); });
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

std::map<int, double>& peerNs() {
  static std::map<int, double> m;
  return m;
}

void BM_MonoRoundTrip(benchmark::State& s) {
  const int n = int(s.range(0));
  if (peer().empty()) {
    s.SkipWithError("no mono (mcs and mono) on this machine");
    return;
  }
  double ns = 0;
  for (auto _ : s) {
    const std::string text = output("mono " + peer() + " " + std::to_string(n) + " 20000");
    ns = text.empty() ? 0 : std::atof(text.c_str());
    if (!(ns > 0)) {
      s.SkipWithError("the peer failed");
      return;
    }
    s.SetIterationTime(ns * 1e-9);
  }
  peerNs()[n] = ns;
}
BENCHMARK(BM_MonoRoundTrip)->Arg(10)->Arg(300)->Iterations(1)->UseManualTime()->Unit(benchmark::kNanosecond);

void BM_NrbfRoundTrip(benchmark::State& s) {
  const int n = int(s.range(0));
  const state::LevelData d = levels(n);
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : s) {
    auto back = state::nrbf::decode(state::nrbf::encode(d));
    benchmark::DoNotOptimize(back);
  }
  const double ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
      double(s.iterations());
  if (!peerNs().count(n)) return;
  s.counters["x_faster"] = peerNs()[n] / ns;
  // Google Benchmark runs this several times to choose the count; the last run is the figure.
  static std::map<int, double>& last = *new std::map<int, double>;
  if (last.empty())
    std::atexit([] {
      for (auto [levels, ours] : last)
        std::printf("codec, %d levels: a round trip takes %.0f ns, the peer's %.0f ns: %.1fx "
                    "faster (goal: 50x)\n",
                    levels, ours, peerNs()[levels], peerNs()[levels] / ours);
    });
  last[n] = ns;
}
BENCHMARK(BM_NrbfRoundTrip)->Arg(10)->Arg(300);

}  // namespace
