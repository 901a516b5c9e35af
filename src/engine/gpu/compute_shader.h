// Compute programs and the shaders made from them.
//
// A ComputeProgram is the asset: named kernels, each with its thread-group size, its C++ body
// for the CPU backend and a GLSL ES 3.10 source for the GL backend (the program's `glsl`, with
// KERNEL_<name> defined and the group size declared before it). Programs are registered by
// name; a Device turns one into a ComputeShader.
//
// ComputeShader: properties set by name (or by the id of the name, see propertyToId) hold for
// every kernel of the shader, as GL uniforms hold for a program; buffers are bound per kernel.
// Dispatches run in call order, and each one sees every write of the ones before it (buffer
// writes, counter copies and read-backs included).
//
// Sections: property ids; KernelContext (what a CPU kernel sees); ComputeProgram; ComputeShader.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/math.h"
#include "engine/gpu/compute_buffer.h"

namespace engine::gpu {

// ---------------------------------------------------------------------------------------------
// Property ids: one small integer per distinct name, the same for the whole process. Look a
// name up once and set properties by id in per-frame code.
// ---------------------------------------------------------------------------------------------
int propertyToId(std::string_view name);
const std::string& propertyName(int id);

using PropertyValue = std::variant<std::monostate, int, float, Vec4, std::vector<float>>;

// ---------------------------------------------------------------------------------------------
// KernelContext: a CPU kernel's view of one dispatch. Reads are safe from any worker thread.
// ---------------------------------------------------------------------------------------------
struct BufferView {
  std::byte* data = nullptr;
  uint32_t count = 0, stride = 0;
  std::atomic<int32_t>* counter = nullptr;  // Append buffers

  explicit operator bool() const { return data != nullptr; }
  template <typename T>
  T* as() const {
    return reinterpret_cast<T*>(data);
  }
  // The counter's protocol (any thread): false, changing nothing, when full or empty.
  bool append(uint32_t value) const;
  bool consume(uint32_t& value) const;
};

class KernelContext {
 public:
  int getInt(int id, int fallback = 0) const;
  bool getBool(int id) const { return getInt(id) != 0; }
  float getFloat(int id, float fallback = 0) const;
  Vec4 getVector(int id) const;
  // A float array (a vector reads as its four values); empty when unset.
  std::span<const float> getFloats(int id) const;
  BufferView buffer(int id) const;
  std::array<uint32_t, 3> groups{1, 1, 1};  // groups dispatched along x, y, z
  std::array<uint32_t, 3> groupSize{1, 1, 1};

  const std::vector<PropertyValue>* values = nullptr;
  const std::vector<BufferView>* buffers = nullptr;
};

// Runs groups [firstGroup, endGroup) of the dispatch (group g is x = g % groups[0], ...).
using CpuKernel = std::function<void(const KernelContext&, uint32_t firstGroup, uint32_t endGroup)>;

// ---------------------------------------------------------------------------------------------
// ComputeProgram
// ---------------------------------------------------------------------------------------------
class ComputeShader;

struct KernelDesc {
  std::string name;
  std::array<uint32_t, 3> groupSize{1, 1, 1};
  CpuKernel cpu;
  // Optional host work before each dispatch of the kernel, on every backend: sets inputs that
  // are the same for every invocation, derived from the properties set, so that no invocation
  // derives them again (a software rasteriser would, for each one).
  std::function<void(ComputeShader&)> prepare;
};

struct ComputeProgram {
  std::string name;
  std::string glsl;  // without #version, defines and the group-size layout
  std::vector<KernelDesc> kernels;
};

// Registers (or replaces) a program under its name; findProgram gives nullptr for an unknown one.
void registerProgram(ComputeProgram program);
std::shared_ptr<const ComputeProgram> findProgram(std::string_view name);

// ---------------------------------------------------------------------------------------------
// ComputeShader
// ---------------------------------------------------------------------------------------------
class ComputeShader {
 public:
  explicit ComputeShader(std::shared_ptr<const ComputeProgram> program);
  virtual ~ComputeShader() = default;
  ComputeShader(const ComputeShader&) = delete;
  ComputeShader& operator=(const ComputeShader&) = delete;

  const std::string& name() const { return program_->name; }
  const ComputeProgram& program() const { return *program_; }

  // The kernel's index, or -1 with an error line.
  int findKernel(std::string_view name) const;
  bool hasKernel(std::string_view name) const;
  std::array<uint32_t, 3> threadGroupSize(int kernel) const;

  void setInt(int id, int v) { set(id, v); }
  void setBool(int id, bool v) { set(id, int(v)); }
  void setFloat(int id, float v) { set(id, v); }
  void setVector(int id, Vec4 v) { set(id, v); }
  void setFloats(int id, std::span<const float> v) {
    set(id, std::vector<float>(v.begin(), v.end()));
  }
  void setInt(std::string_view n, int v) { setInt(propertyToId(n), v); }
  void setBool(std::string_view n, bool v) { setBool(propertyToId(n), v); }
  void setFloat(std::string_view n, float v) { setFloat(propertyToId(n), v); }
  void setVector(std::string_view n, Vec4 v) { setVector(propertyToId(n), v); }
  void setFloats(std::string_view n, std::span<const float> v) { setFloats(propertyToId(n), v); }
  // Binds a buffer to one kernel's property (the buffer must outlive its dispatches).
  void setBuffer(int kernel, int id, ComputeBuffer& buffer);
  void setBuffer(int kernel, std::string_view n, ComputeBuffer& b) {
    setBuffer(kernel, propertyToId(n), b);
  }

  // Runs `kernel` over x * y * z groups. Refused (false, a log line) for an unknown kernel or
  // more groups than the device takes in one dispatch; zero groups do nothing.
  bool dispatch(int kernel, uint32_t x, uint32_t y = 1, uint32_t z = 1);

  const std::vector<PropertyValue>& values() const { return values_; }
  const PropertyValue& value(int id) const;
  ComputeBuffer* binding(int kernel, int id) const;
  // Groups per dimension one dispatch may have.
  virtual uint32_t maxGroups() const = 0;

 protected:
  virtual void run(int kernel, std::array<uint32_t, 3> groups) = 0;
  // Buffers bound to a kernel, by property id (nullptr where none is bound).
  std::vector<std::vector<ComputeBuffer*>> bindings_;

 private:
  template <typename T>
  void set(int id, T v) {
    if (id < 0) return;
    if (size_t(id) >= values_.size()) values_.resize(size_t(id) + 1);
    values_[size_t(id)] = std::move(v);
  }
  std::shared_ptr<const ComputeProgram> program_;
  std::vector<PropertyValue> values_;
};

}  // namespace engine::gpu
