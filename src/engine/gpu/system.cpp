/*
 * Picks the compute device for the running engine and hands it out. The free device() goes through
 * the current engine's GpuSystem, which chooses a backend at first use and keeps it; with no
 * current engine, one CPU device shared by the whole process serves instead. GL is tried first
 * when a renderer is available, and the CPU takes over if that fails.
 */
#include <cstdlib>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/gpu/device.h"
#include "engine/render/render_system.h"

namespace engine::gpu {

std::unique_ptr<ComputeShader> Device::loadShader(std::string_view programName) {
  auto program = findProgram(programName);
  if (!program) {
    log::error("Compute shader \"{}\" does not exist", programName);
    return nullptr;
  }
  return createShader(std::move(program));
}

namespace {

int threadsFromEnv() {
  const char* t = std::getenv("DH_GPU_THREADS");
  // Unset, empty or non-numeric text gives 0; "-3" is clamped to 0 and "8" gives 8.
  return t && *t ? std::max(0, std::atoi(t)) : 0;
}

// The backend for the current engine: GL where the renderer has a GL ES 3.1 context.
std::unique_ptr<Device> chooseDevice() {
  const char* force = std::getenv("DH_GPU");
  bool cpu = force && std::strcmp(force, "cpu") == 0;
  if (!cpu) {
    render::RenderSystem* r = render::renderer();
    if (r && r->available()) {
      std::string error;
      if (auto gl = createGlDevice(error)) return gl;
      log::info("GPU compute: {}; kernels run on the CPU", error);
    } else if (force && std::strcmp(force, "gl") == 0) {
      log::warn("GPU compute: DH_GPU=gl, but there is no GL ES context; kernels run on the CPU");
    }
  }
  return createCpuDevice(threadsFromEnv());
}

}  // namespace

GpuSystem::GpuSystem() = default;
GpuSystem::~GpuSystem() = default;

Device& GpuSystem::device() {
  // After setDevice(nullptr) the slot is empty, so the next call chooses again.
  if (!device_) device_ = chooseDevice();
  return *device_;
}

void GpuSystem::setDevice(std::unique_ptr<Device> device) {
  device_ = std::move(device);
}

GpuSystem& install(Engine& engine) {
  if (auto* g = engine.subsystem<GpuSystem>()) return *g;
  return *engine.addSubsystem(std::make_unique<GpuSystem>());
}

Device& device() {
  if (Engine* e = Engine::current()) return install(*e).device();
  static std::unique_ptr<Device> fallback = createCpuDevice(threadsFromEnv());
  return *fallback;
}

}  // namespace engine::gpu
