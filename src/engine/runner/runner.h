// The runner: the command line and the run loop, shared by the executable and tests.
//
//   engine::runner::Runner r;
//   r.onSetup([](engine::Engine& e, const Options&) { e.scenes().registerScene("Menu", ...); });
//   return r.main(argc, argv);
//
// Modules extend it: extra command-line options (addOptions), set-up steps that run once the
// engine exists and before the first scene loads (onSetup, in the order added), and the
// desktop backend (setDesktopFactory); steps after the last frame (onFinish).
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/runner/platform.h"

namespace engine {
class Engine;
}

namespace engine::runner {

struct Options {
  bool headless = false;
  float step = 1.0f / 60.0f;      // headless real step [s]
  std::string scene;              // start here instead of at build index 0
  int64_t frames = -1;            // stop after this many frames (-1: no limit)
  double seconds = -1;            // stop after this much real (unscaled) time [s] (-1: no limit)
  std::optional<uint64_t> seed;   // engine random seed (none: see runSeed)
  std::filesystem::path dataDir;  // persistent data folder (empty: the default)
  std::string scriptPath;
  bool dump = false;
  bool listScenes = false;
  int width = 1280, height = 720;
  int readyFd = -1;  // "ready" is written here once the first frame is complete (-1: nowhere)
};

enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitBadArguments = 2 };

// The seed a run gives the engine's random source before its set-up: --seed when given; else a
// fixed one for headless runs (tests and replays repeat exactly, also one run after another in
// one process), and the system's entropy for a run in a window (each launch differs).
uint64_t runSeed(const Options& options);

class Runner {
 public:
  using Setup = std::function<bool(Engine&, const Options&)>;  // false stops the run
  using OptionAdder = std::function<void(CLI::App&)>;
  using PlatformFactory = std::function<std::unique_ptr<Platform>()>;

  Runner(std::ostream& out, std::ostream& err);
  Runner();

  void addOptions(OptionAdder adder) { optionAdders_.push_back(std::move(adder)); }
  void onSetup(Setup setup) { setups_.push_back(std::move(setup)); }
  void setDesktopFactory(PlatformFactory f) { desktop_ = std::move(f); }
  // The program's name (in --help and at the start of error lines) and the line --help opens
  // with; without a name, the name it was started by.
  void setProgram(std::string name, std::string description) {
    program_ = std::move(name);
    description_ = std::move(description);
  }
  // What --version prints ("name 1.0.0"); without one the option is not offered.
  void setVersion(std::string version) { version_ = std::move(version); }
  // Steps that run once the last frame is done, before the backend closes (the frame is still
  // on screen: a screenshot of it can be written), in the order added; false fails the run.
  using Finish = std::function<bool(Engine&, const Options&)>;
  void onFinish(Finish finish) { finishers_.push_back(std::move(finish)); }
  // The executable's way out: once the backend has closed, the process ends at once with the
  // run's exit code instead of taking the world, the modules and the GL context down object by
  // object (tens of milliseconds the player waits for). Nothing is lost: a store write is
  // durable once it returns and the level file is replaced whole when saved; the store's file
  // is closed and the output streams flushed first, so the data folder is left as by a normal
  // quit. Off by default: tests run many engines in one process.
  void setQuickExit(bool on) { quickExit_ = on; }

  // Parses the command line and runs; returns the process exit code.
  int main(int argc, const char* const* argv);
  // Runs with options already parsed.
  int run(const Options& options);

 private:
  std::ostream& out_;
  std::ostream& err_;
  std::vector<OptionAdder> optionAdders_;
  std::vector<Setup> setups_;
  PlatformFactory desktop_;
  std::vector<Finish> finishers_;
  std::string version_;
  std::string program_, description_;
  bool quickExit_ = false;
};

}  // namespace engine::runner
