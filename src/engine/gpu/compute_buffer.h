// ComputeBuffer: a typed array in GPU memory (or in the CPU backend's memory), made by a
// gpu::Device. Elements are `stride` bytes; the kernels see them through the buffer property
// they are bound to.
//
// Kinds:
//   Structured         a plain array
//   Append             also a hidden counter of the items held (0 at creation). A kernel appends
//                      an item at the counter and consumes the item below it. Appending to a
//                      full buffer or consuming from an empty one does nothing: the counter
//                      stays within [0, count].
//   IndirectArguments  a small array of 32-bit words (arguments, counter copies)
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace engine::render {
class DataTexture;
}

namespace engine::gpu {

enum class ComputeBufferType { Structured, Append, IndirectArguments };

class ComputeBuffer {
 public:
  ComputeBuffer(uint32_t count, uint32_t stride, ComputeBufferType type)
      : count_(count), stride_(stride), type_(type) {}
  virtual ~ComputeBuffer() = default;
  ComputeBuffer(const ComputeBuffer&) = delete;
  ComputeBuffer& operator=(const ComputeBuffer&) = delete;

  uint32_t count() const { return count_; }
  uint32_t stride() const { return stride_; }
  size_t bytes() const { return size_t(count_) * stride_; }
  ComputeBufferType type() const { return type_; }

  // Writes bytes at a byte offset, after the work queued so far and before later work. A write
  // past the end is refused with a log line.
  bool setData(const void* data, size_t bytes, size_t offset = 0);
  template <typename T>
  bool setData(std::span<const T> items, size_t firstItem = 0) {
    return setData(items.data(), items.size_bytes(), firstItem * sizeof(T));
  }
  // Reads bytes back; waits for the work queued so far. A read past the end is refused.
  bool getData(void* out, size_t bytes, size_t offset = 0) const;
  template <typename T>
  bool getData(std::span<T> items, size_t firstItem = 0) const {
    return getData(items.data(), items.size_bytes(), firstItem * sizeof(T));
  }
  // Sets the hidden counter (Append buffers; clamped to [0, count]).
  void setCounterValue(uint32_t value);

  // Lets a renderer's data texture read this buffer's words (each element stride / 16 texels
  // of four 32-bit words) each time it is drawn after apply(). The stride must be a multiple
  // of 16.
  virtual void attachTo(render::DataTexture& texture) = 0;

 protected:
  virtual void write(const void* data, size_t bytes, size_t offset) = 0;
  virtual void read(void* out, size_t bytes, size_t offset) const = 0;
  virtual void writeCounter(uint32_t value) = 0;

 private:
  uint32_t count_, stride_;
  ComputeBufferType type_;
};

}  // namespace engine::gpu
