/*
 * Runs an engine program from its command line to its exit code. Runner::main() turns the
 * arguments into Options for run(), which creates and seeds the engine, lets the registered setups
 * fill it, opens a platform and loads the first scene. In the loop the platform begins a frame and
 * gives its length, the engine advances by it and the platform ends the frame, until a limit or a
 * quit request. The script's result and the finishers then settle the exit code. Setups must come
 * before scenes are listed, checked or loaded.
 */
#include "engine/runner/runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/platform.h"
#include "engine/core/random.h"
#include "engine/core/store.h"
#include "engine/runner/script.h"

namespace engine::runner {

bool HeadlessPlatform::open(Engine& engine, const Options& options, std::string& error) {
  (void)error;
  // Kept for beginFrame(), which returns it whatever the real time taken, so headless runs advance
  // evenly.
  step_ = options.step;
  engine.app().setScreenSize(options.width, options.height);
  return true;
}

float HeadlessPlatform::beginFrame(Engine&) {
  return step_;
}
void HeadlessPlatform::endFrame(Engine&) {}

uint64_t runSeed(const Options& o) {
  if (o.seed) return *o.seed;
  if (o.headless) return Random::kDefaultSeed;
  std::random_device entropy;
  // Each call gives 32 bits: the first fills the upper half of the seed, the second the lower.
  return (uint64_t(entropy()) << 32) ^ entropy();
}

Runner::Runner(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
Runner::Runner() : Runner(std::cout, std::cerr) {}

int Runner::main(int argc, const char* const* argv) {
  // A program name set beforehand wins over the one in argv.
  if (program_.empty() && argc > 0 && argv[0])
    program_ = std::filesystem::path(argv[0]).filename().string();
  CLI::App cli{description_, program_};
  Options o;
  cli.add_flag("--headless", o.headless, "Run without a window (fixed real step)");
  cli.add_option("--step", o.step, "Real step of a headless frame [s] (default 1/60)")
      ->check(CLI::Range(0.0001f, 1.0f));
  cli.add_option("--scene", o.scene, "Start at this scene instead of the first of the build");
  cli.add_option("--frames", o.frames, "Stop after N frames")->check(CLI::NonNegativeNumber);
  cli.add_option("--seconds", o.seconds, "Stop after S seconds of real (unscaled) time")
      ->check(CLI::NonNegativeNumber);
  cli.add_option("--seed", o.seed,
                 "Seed of the engine's random source (default: fixed when headless, else random)");
  cli.add_option("--data-dir", o.dataDir, "Folder for saved progress and settings");
  cli.add_option("--script", o.scriptPath, "Automation script to play")->check(CLI::ExistingFile);
  cli.add_flag("--dump", o.dump, "Print the scene tree when the run ends");
  cli.add_flag("--list-scenes", o.listScenes, "Print the scenes of the build and exit");
  cli.add_option("--width", o.width, "Screen width [pixels]")->check(CLI::Range(16, 16384));
  cli.add_option("--height", o.height, "Screen height [pixels]")->check(CLI::Range(16, 16384));
  cli.add_option("--ready-fd", o.readyFd,
                 "Write \"ready\" to this open file descriptor once the first frame is complete, "
                 "then close it (for launchers and start-up timing)")
      ->check(CLI::NonNegativeNumber);
  // Added after the built-in options, so an adder must use names not taken above.
  for (auto& add : optionAdders_) add(cli);
  if (!version_.empty()) cli.set_version_flag("--version", version_, "Print the version and exit");
  // CLI11 signals help and version requests by exceptions derived from ParseError, so they are
  // caught before it; otherwise --help would end as a bad argument.
  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    out_ << cli.help();
    return kExitOk;
  } catch (const CLI::CallForAllHelp& e) {
    out_ << cli.help();
    return kExitOk;
  } catch (const CLI::CallForVersion& e) {
    out_ << e.what() << "\n";
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    err_ << program_ << ": " << e.what() << "\n"
         << "Run '" << program_ << " --help' for the options.\n";
    return kExitBadArguments;
  }
  return run(o);
}

namespace {

// Tells whoever waits on `fd` that the first frame is complete (drawn to its last pixel, where
// the run draws), and closes it.
void reportReady(int fd) {
  // Must come before the write, or the reader could be told of a frame still being drawn.
  if (FrameFinisher finish = frameFinisher()) finish();
  const char line[] = "ready\n";
  ssize_t n;
  do {
    // Leaves out the string's closing null, so six bytes are sent; a write interrupted by a signal
    // is tried again.
    n = ::write(fd, line, sizeof line - 1);
  } while (n < 0 && errno == EINTR);
  if (n != ssize_t(sizeof line - 1))
    log::warn("Cannot report the first frame on --ready-fd {}", fd);
  ::close(fd);
}

}  // namespace

int Runner::run(const Options& o) {
  if (program_.empty()) program_ = "run";
  // Asks for the descriptor's flags just to learn whether it is open, before any engine work is
  // done.
  if (o.readyFd >= 0 && ::fcntl(o.readyFd, F_GETFD) < 0) {
    err_ << program_ << ": --ready-fd " << o.readyFd << " is not an open file descriptor\n";
    return kExitBadArguments;
  }
  // Loaded ahead of the engine, so an unreadable script ends the run before any setup.
  std::optional<Script> script;
  if (!o.scriptPath.empty()) {
    std::string error;
    script = loadScript(o.scriptPath, error);
    if (!script) {
      err_ << program_ << ": " << error << "\n";
      return kExitBadArguments;
    }
  }

  Engine engine;
  // Seeded before the setups and the first scene, so that their random draws repeat with the seed
  // too.
  engine::random().setSeed(runSeed(o));
  if (!o.dataDir.empty()) engine.app().setPersistentDataPath(o.dataDir);
  if (!o.headless) {
    // A failed link is reported either at once, when openWithSystem() returns false, or later from
    // the callback; the callback holds its own copies of the URL and the failures handle for that.
    engine.app().urlOpener = [failures = engine.app().linkFailures()](const std::string& url) {
      if (!openWithSystem(url, [failures, url] { failures->report(url); })) failures->report(url);
    };
  }
  for (auto& setup : setups_)
    if (!setup(engine, o)) {
      err_ << program_ << ": set-up failed (see the log)\n";
      return kExitFailed;
    }

  // Needs the setups' scenes but no platform, so listing opens no window.
  if (o.listScenes) {
    for (int i = 0; i < engine.scenes().sceneCount(); ++i)
      out_ << i << " " << engine.scenes().sceneName(i) << "\n";
    return kExitOk;
  }

  std::unique_ptr<Platform> platform;
  if (o.headless || !desktop_) {
    if (!o.headless) log::warn("No desktop backend in this build; running headless");
    platform = std::make_unique<HeadlessPlatform>();
  } else {
    platform = desktop_();
  }
  engine.app().setScreenSize(o.width, o.height);
  std::string error;
  if (!platform->open(engine, o, error)) {
    err_ << program_ << ": cannot open the " << platform->name() << " backend: " << error << "\n";
    return kExitFailed;
  }

  if (engine.scenes().sceneCount() == 0) {
    err_ << program_ << ": the build has no scenes\n";
    return kExitFailed;
  }
  if (!o.scene.empty()) {
    if (engine.scenes().buildIndexOf(o.scene) < 0) {
      err_ << program_ << ": unknown scene \"" << o.scene << "\"; the build has:";
      for (int i = 0; i < engine.scenes().sceneCount(); ++i)
        err_ << " \"" << engine.scenes().sceneName(i) << "\"";
      err_ << "\n";
      platform->close(engine);
      return kExitBadArguments;
    }
  }

  // The engine owns the player; this pointer serves to read the result after the loop, while the
  // engine still lives.
  ScriptPlayer* player = nullptr;
  if (script)
    player = engine.addSubsystem(std::make_unique<ScriptPlayer>(std::move(*script), out_));

  if (!o.scene.empty())
    engine.loadSceneNow(o.scene);
  else
    engine.loadSceneNow(0);

  int64_t frames = 0;
  while (true) {
    // Tested before the frame, so --frames 0 runs none; a negative value means no limit.
    if (o.frames >= 0 && frames >= o.frames) break;
    // The small tolerance absorbs a rounding shortfall of up to a nanosecond in the summed time,
    // which would otherwise cost one more frame.
    if (o.seconds >= 0 && engine.time().unscaledTime + 1e-9 >= o.seconds) break;
    if (engine.app().quitRequested() || platform->closeRequested()) break;
    float dt = platform->beginFrame(engine);
    engine.frame(dt);
    platform->endFrame(engine);
    // Reported after endFrame() and for the first frame only, since reportReady() closes the
    // descriptor.
    if (++frames == 1 && o.readyFd >= 0) reportReady(o.readyFd);
  }

  int code = kExitOk;
  if (player) {
    // Comes before failed(), so that whatever finish() adds to the failures counts in the exit
    // code.
    player->finish();
    if (player->failed()) {
      for (const auto& f : player->failures()) err_ << program_ << ": " << f << "\n";
      code = kExitFailed;
    }
  }
  // A finisher that fails does not stop the later ones, and one that succeeds does not clear an
  // earlier failure.
  for (auto& f : finishers_)
    if (!f(engine, o)) code = kExitFailed;
  if (o.dump) engine.dump(out_);
  platform->close(engine);
  if (quickExit_) {
    // The store's file is closed as at a normal quit (its journal folded in) by putting an
    // in-memory store in its place.
    engine.store().save();
    engine.setStore(std::make_unique<MemoryStore>());
    // _Exit() runs no destructors and need not flush stdio, so buffered output is written here;
    // the C++ streams go first, as they may pass their text on to stdio.
    out_.flush();
    err_.flush();
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}

}  // namespace engine::runner
