// Device: one compute backend, making buffers and shaders and running their work in call order.
//
//   CPU  kernels in C++ on a thread pool over the cores (SIMD lanes inside the kernels); the
//        reference in tests. Used wherever no GL ES 3.1 context exists.
//   GL   GLSL ES 3.10 compute shaders on the renderer's GL ES context (3.1 or later); buffers
//        are shader storage buffers, so drawing reads them without a copy through the CPU.
//
// device() is the engine's: made on first use, GL when the renderer has a GL ES 3.1 context,
// otherwise the CPU (with one log line when the context is only ES 3.0). DH_GPU=cpu or
// DH_GPU=gl forces one (gl falls back, with a warning, where there is none); DH_GPU_THREADS
// sets the CPU backend's thread count. Without an engine, device() is a process-wide CPU one.
#pragma once

#include <memory>
#include <string>

#include "engine/core/subsystem.h"
#include "engine/gpu/compute_buffer.h"
#include "engine/gpu/compute_shader.h"

namespace engine {
class Engine;
}

namespace engine::gpu {

enum class Backend { Cpu, Gl };

class Device {
 public:
  virtual ~Device() = default;
  virtual Backend backend() const = 0;
  virtual std::string description() const = 0;

  // A buffer of `count` elements of `stride` bytes, zeroed ([Limit: count >= 1, stride a
  // multiple of 4]); nullptr with an error line otherwise.
  virtual std::unique_ptr<ComputeBuffer> createBuffer(uint32_t count, uint32_t stride,
                                                      ComputeBufferType type) = 0;
  // The program's kernels for this backend; nullptr with an error line when one does not build.
  virtual std::unique_ptr<ComputeShader> createShader(
      std::shared_ptr<const ComputeProgram> program) = 0;
  std::unique_ptr<ComputeShader> loadShader(std::string_view programName);
  // Copies an Append buffer's counter (a 32-bit word) into `dst` at a byte offset.
  virtual void copyCount(ComputeBuffer& src, ComputeBuffer& dst, uint32_t dstOffset) = 0;
  // Waits until the queued work is done (for timing).
  virtual void finish() = 0;
};

// threads: 0 for one per core.
std::unique_ptr<Device> createCpuDevice(int threads = 0);
// On the GL ES context current now (3.1 or later); nullptr with `error` otherwise.
std::unique_ptr<Device> createGlDevice(std::string& error);

// The engine module that owns the engine's device (device() adds it on first use).
class GpuSystem : public Subsystem {
 public:
  GpuSystem();
  ~GpuSystem() override;
  const char* name() const override { return "gpu"; }
  Device& device();
  // Replaces the device (tests and benchmarks); work made on the old one must be gone first.
  void setDevice(std::unique_ptr<Device> device);

 private:
  std::unique_ptr<Device> device_;
};

GpuSystem& install(Engine& engine);
// The current engine's device (see above).
Device& device();

}  // namespace engine::gpu
