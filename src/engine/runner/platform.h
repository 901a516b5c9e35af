// The headless backend. The Platform interface lives in engine/core (engine/platform, below
// the runner, implements the desktop backend on it).
#pragma once

#include <memory>
#include <string>

#include "engine/core/platform.h"

namespace engine::runner {

struct Options;

using Platform = engine::Platform;

// No window; every frame is `step` seconds long.
class HeadlessPlatform : public Platform {
 public:
  const char* name() const override { return "headless"; }
  bool open(Engine& engine, const Options& options, std::string& error) override;
  float beginFrame(Engine& engine) override;
  void endFrame(Engine& engine) override;

 private:
  float step_ = 1.0f / 60.0f;
};

}  // namespace engine::runner
