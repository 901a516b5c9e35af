// The CPU backend: buffers in memory, kernels in C++ run group range by group range on a thread
// pool. A dispatch returns when it is done, so call order and reads after writes hold as is.
#include <cstdlib>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/thread_pool.h"
#include "engine/gpu/device.h"
#include "engine/render/data_texture.h"

namespace engine::gpu {
namespace {

struct CpuStorage {
  std::vector<uint32_t> words;  // 4-byte aligned, zeroed
  std::atomic<int32_t> counter{0};
};

class CpuBuffer : public ComputeBuffer {
 public:
  CpuBuffer(uint32_t count, uint32_t stride, ComputeBufferType type)
      : ComputeBuffer(count, stride, type), storage_(std::make_shared<CpuStorage>()) {
    storage_->words.resize(bytes() / 4);
  }
  BufferView view() const {
    return {reinterpret_cast<std::byte*>(storage_->words.data()), count(), stride(),
            &storage_->counter};
  }
  int32_t counter() const { return storage_->counter.load(); }
  void attachTo(render::DataTexture& texture) override {
    texture.setWords(storage_, storage_->words.data(), bytes() / 16);
  }

 protected:
  void write(const void* data, size_t n, size_t offset) override {
    std::memcpy(reinterpret_cast<std::byte*>(storage_->words.data()) + offset, data, n);
  }
  void read(void* out, size_t n, size_t offset) const override {
    std::memcpy(out, reinterpret_cast<const std::byte*>(storage_->words.data()) + offset, n);
  }
  void writeCounter(uint32_t value) override { storage_->counter.store(int32_t(value)); }

 private:
  std::shared_ptr<CpuStorage> storage_;
};

class CpuShader : public ComputeShader {
 public:
  CpuShader(std::shared_ptr<const ComputeProgram> program, ThreadPool& pool)
      : ComputeShader(std::move(program)), pool_(pool) {}
  uint32_t maxGroups() const override { return 65535; }

 protected:
  void run(int kernel, std::array<uint32_t, 3> groups) override {
    const KernelDesc& k = program().kernels[size_t(kernel)];
    std::vector<BufferView> views(bindings_[size_t(kernel)].size());
    for (size_t i = 0; i < views.size(); ++i)
      if (auto* b = dynamic_cast<CpuBuffer*>(bindings_[size_t(kernel)][i])) views[i] = b->view();
    KernelContext ctx;
    ctx.groups = groups;
    ctx.groupSize = k.groupSize;
    ctx.values = &values();
    ctx.buffers = &views;
    uint32_t total = groups[0] * groups[1] * groups[2];
    uint32_t threads = k.groupSize[0] * k.groupSize[1] * k.groupSize[2];
    // A dispatch of a few thousand threads (a particle effect's step) is over before woken
    // workers would join in, and waiting for one that woke late holds the caller: it runs here.
    constexpr uint64_t kFewThreads = 4096;
    if (uint64_t(total) * threads < kFewThreads) {
      k.cpu(ctx, 0, total);
      return;
    }
    // Pieces of at least 256 threads: smaller ones cost more to hand out than to run.
    uint32_t grain = std::max(1u, 256u / std::max(threads, 1u));
    pool_.run(total, grain, [&](uint32_t b, uint32_t e) { k.cpu(ctx, b, e); });
  }

 private:
  ThreadPool& pool_;
};

class CpuDevice : public Device {
 public:
  explicit CpuDevice(int threads) : pool_(threads) {}
  Backend backend() const override { return Backend::Cpu; }
  std::string description() const override {
    return fmt::format("CPU, {} thread{}", pool_.threads(), pool_.threads() == 1 ? "" : "s");
  }
  std::unique_ptr<ComputeBuffer> createBuffer(uint32_t count, uint32_t stride,
                                              ComputeBufferType type) override {
    if (count < 1 || stride < 4 || stride % 4) {
      log::error("ComputeBuffer: {} elements of {} bytes cannot be made", count, stride);
      return nullptr;
    }
    return std::make_unique<CpuBuffer>(count, stride, type);
  }
  std::unique_ptr<ComputeShader> createShader(
      std::shared_ptr<const ComputeProgram> program) override {
    if (!program) return nullptr;
    for (const auto& k : program->kernels)
      if (!k.cpu) {
        log::error("Compute shader \"{}\": kernel \"{}\" has no CPU body", program->name, k.name);
        return nullptr;
      }
    return std::make_unique<CpuShader>(std::move(program), pool_);
  }
  void copyCount(ComputeBuffer& src, ComputeBuffer& dst, uint32_t dstOffset) override {
    auto* s = dynamic_cast<CpuBuffer*>(&src);
    if (!s || src.type() != ComputeBufferType::Append) {
      log::error("copyCount: the source is not an Append buffer of this device");
      return;
    }
    int32_t c = s->counter();
    dst.setData(&c, 4, dstOffset);
  }
  void finish() override {}

 private:
  ThreadPool pool_;
};

}  // namespace

std::unique_ptr<Device> createCpuDevice(int threads) {
  return std::make_unique<CpuDevice>(threads);
}

}  // namespace engine::gpu
