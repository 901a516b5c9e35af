/*
 * Maps property names to process-wide ids, keeps registered programs by name, and checks requests
 * before they reach a backend. An id serves directly as an index into a shader's values, a
 * kernel's bindings and the tables a KernelContext points to. dispatch() checks the kernel and
 * group counts, calls the kernel's prepare hook, then hands over to the virtual run();
 * ComputeBuffer likewise checks ranges and leaves the copying to its virtual write() and read().
 * The name and program tables each have a mutex, whereas a shader's values and bindings have no
 * lock.
 */
#include "engine/gpu/compute_shader.h"

#include <map>
#include <mutex>

#include "engine/core/log.h"

namespace engine::gpu {

// ---------------------------------------------------------------------------------------------
// Property ids
// ---------------------------------------------------------------------------------------------
namespace {
// An id is a position in `names`, and entries are not removed, so ids[names[i]] == i holds and an
// id keeps its meaning until the process ends.
struct PropertyNames {
  std::mutex mutex;
  std::map<std::string, int, std::less<>> ids;
  std::vector<std::string> names;
};
PropertyNames& propertyNames() {
  static PropertyNames p;
  return p;
}
}  // namespace

int propertyToId(std::string_view name) {
  auto& p = propertyNames();
  std::lock_guard lock(p.mutex);
  if (auto it = p.ids.find(name); it != p.ids.end()) return it->second;
  int id = int(p.names.size());
  p.names.emplace_back(name);
  p.ids.emplace(std::string(name), id);
  return id;
}

const std::string& propertyName(int id) {
  static const std::string none;
  auto& p = propertyNames();
  std::lock_guard lock(p.mutex);
  return id >= 0 && size_t(id) < p.names.size() ? p.names[size_t(id)] : none;
}

// ---------------------------------------------------------------------------------------------
// Buffers as a CPU kernel sees them
// ---------------------------------------------------------------------------------------------
bool BufferView::append(uint32_t value) const {
  // A failed exchange reloads c, so the bound is tested again before each try. With count 4 and
  // counter 3, one caller gets index 3 and moves the counter to 4; the next gets false. Items are
  // 32-bit words, whatever the view's stride says.
  int32_t c = counter->load(std::memory_order_relaxed);
  do {
    if (c >= int32_t(count)) return false;
  } while (!counter->compare_exchange_weak(c, c + 1, std::memory_order_relaxed));
  reinterpret_cast<uint32_t*>(data)[c] = value;
  return true;
}

bool BufferView::consume(uint32_t& value) const {
  int32_t c = counter->load(std::memory_order_relaxed);
  do {
    if (c <= 0) return false;
  } while (!counter->compare_exchange_weak(c, c - 1, std::memory_order_relaxed));
  // c is the counter before the decrement, so the top item lies one below it: a counter of 3
  // yields index 2 and becomes 2.
  value = reinterpret_cast<const uint32_t*>(data)[c - 1];
  return true;
}

namespace {
// A table reaches only as far as the highest id set, so an id past its end is simply an unset
// property. That case, a null table and a negative id all give the shared empty value, which lets
// the getters fall through to their defaults.
const PropertyValue& lookup(const std::vector<PropertyValue>* values, int id) {
  static const PropertyValue none;
  return values && id >= 0 && size_t(id) < values->size() ? (*values)[size_t(id)] : none;
}
}  // namespace

int KernelContext::getInt(int id, int fallback) const {
  const PropertyValue& v = lookup(values, id);
  if (auto* i = std::get_if<int>(&v)) return *i;
  // The cast drops the fraction toward zero: 2.7 reads as 2 and -2.7 as -2.
  if (auto* f = std::get_if<float>(&v)) return int(*f);
  return fallback;
}

float KernelContext::getFloat(int id, float fallback) const {
  const PropertyValue& v = lookup(values, id);
  if (auto* f = std::get_if<float>(&v)) return *f;
  if (auto* i = std::get_if<int>(&v)) return float(*i);
  return fallback;
}

Vec4 KernelContext::getVector(int id) const {
  const PropertyValue& v = lookup(values, id);
  if (auto* p = std::get_if<Vec4>(&v)) return *p;
  if (auto* a = std::get_if<std::vector<float>>(&v)) {
    // Missing components stay 0 and extra ones are ignored, so {1, 2} reads as (1, 2, 0, 0).
    float f[4] = {};
    for (size_t i = 0; i < a->size() && i < 4; ++i) f[i] = (*a)[i];
    return {f[0], f[1], f[2], f[3]};
  }
  return {};
}

// The span points into the stored property rather than at a copy, so it must not be used after
// that property is set again or its table grows.
std::span<const float> KernelContext::getFloats(int id) const {
  const PropertyValue& v = lookup(values, id);
  if (auto* a = std::get_if<std::vector<float>>(&v)) return *a;
  if (auto* p = std::get_if<Vec4>(&v)) return {&p->x, 4};
  return {};
}

BufferView KernelContext::buffer(int id) const {
  return buffers && id >= 0 && size_t(id) < buffers->size() ? (*buffers)[size_t(id)] : BufferView{};
}

// ---------------------------------------------------------------------------------------------
// Programs
// ---------------------------------------------------------------------------------------------
namespace {
struct Programs {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<const ComputeProgram>, std::less<>> byName;
};
Programs& programs() {
  static Programs p;
  return p;
}
}  // namespace

void registerProgram(ComputeProgram program) {
  auto& p = programs();
  std::lock_guard lock(p.mutex);
  // The name is copied first because the right side of an assignment is evaluated before the left:
  // indexing with program.name below would read a string already moved from.
  std::string name = program.name;
  p.byName[name] = std::make_shared<const ComputeProgram>(std::move(program));
}

// The caller shares ownership, so a program stays alive for its holders after registerProgram
// replaces the entry.
std::shared_ptr<const ComputeProgram> findProgram(std::string_view name) {
  auto& p = programs();
  std::lock_guard lock(p.mutex);
  auto it = p.byName.find(name);
  return it == p.byName.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------------------------
// ComputeShader
// ---------------------------------------------------------------------------------------------
ComputeShader::ComputeShader(std::shared_ptr<const ComputeProgram> program)
    : bindings_(program->kernels.size()), program_(std::move(program)) {}

int ComputeShader::findKernel(std::string_view name) const {
  for (size_t i = 0; i < program_->kernels.size(); ++i)
    if (program_->kernels[i].name == name) return int(i);
  log::error("Compute shader \"{}\" has no kernel \"{}\"", program_->name, name);
  return -1;
}

bool ComputeShader::hasKernel(std::string_view name) const {
  for (const auto& k : program_->kernels)
    if (k.name == name) return true;
  return false;
}

std::array<uint32_t, 3> ComputeShader::threadGroupSize(int kernel) const {
  // An unknown kernel gives zeros, so check the result before dividing by it.
  if (kernel < 0 || size_t(kernel) >= program_->kernels.size()) return {0, 0, 0};
  return program_->kernels[size_t(kernel)].groupSize;
}

void ComputeShader::setBuffer(int kernel, int id, ComputeBuffer& buffer) {
  if (kernel < 0 || size_t(kernel) >= bindings_.size() || id < 0) {
    log::error("Compute shader \"{}\": no kernel {} to bind \"{}\" to", name(), kernel,
               propertyName(id));
    return;
  }
  auto& b = bindings_[size_t(kernel)];
  // The list grows to the highest id bound: binding id 5 on an empty list makes six entries, the
  // first five nullptr.
  if (size_t(id) >= b.size()) b.resize(size_t(id) + 1, nullptr);
  b[size_t(id)] = &buffer;
}

// The reference points into values_, so use it before setting another property, which may
// reallocate the vector.
const PropertyValue& ComputeShader::value(int id) const {
  return lookup(&values_, id);
}

ComputeBuffer* ComputeShader::binding(int kernel, int id) const {
  if (kernel < 0 || size_t(kernel) >= bindings_.size() || id < 0) return nullptr;
  const auto& b = bindings_[size_t(kernel)];
  return size_t(id) < b.size() ? b[size_t(id)] : nullptr;
}

bool ComputeShader::dispatch(int kernel, uint32_t x, uint32_t y, uint32_t z) {
  if (kernel < 0 || size_t(kernel) >= program_->kernels.size()) {
    log::error("Compute shader \"{}\": dispatch of unknown kernel {}", name(), kernel);
    return false;
  }
  uint32_t limit = maxGroups();
  if (x > limit || y > limit || z > limit) {
    log::error(
        "Compute shader \"{}\": {} x {} x {} groups of \"{}\" exceed the {} a dispatch "
        "takes",
        name(), x, y, z, program_->kernels[size_t(kernel)].name, limit);
    return false;
  }
  // This comes after the limit test, so a zero count does not excuse an oversized one on another
  // axis. It comes before prepare, so an empty dispatch leaves the properties untouched.
  if (x == 0 || y == 0 || z == 0) return true;
  // The hook must finish before run(), since it may set properties that the kernel reads.
  if (const auto& prepare = program_->kernels[size_t(kernel)].prepare) prepare(*this);
  run(kernel, {x, y, z});
  return true;
}

// ---------------------------------------------------------------------------------------------
// ComputeBuffer
// ---------------------------------------------------------------------------------------------
bool ComputeBuffer::setData(const void* data, size_t n, size_t offset) {
  // Subtracting avoids the wrap-around that offset + n could have, and the first test keeps the
  // subtraction from going below zero. For 64 bytes, offset 60 and n 8 are refused because 8 > 4.
  if (offset > bytes() || n > bytes() - offset) {
    log::error("ComputeBuffer: writing {} bytes at {} overruns its {}", n, offset, bytes());
    return false;
  }
  if (n) write(data, n, offset);
  return true;
}

bool ComputeBuffer::getData(void* out, size_t n, size_t offset) const {
  if (offset > bytes() || n > bytes() - offset) {
    log::error("ComputeBuffer: reading {} bytes at {} overruns its {}", n, offset, bytes());
    return false;
  }
  // Reading nothing succeeds without touching `out`, even at an offset equal to bytes().
  if (n) read(out, n, offset);
  return true;
}

void ComputeBuffer::setCounterValue(uint32_t value) {
  if (type_ != ComputeBufferType::Append) return;
  // Keeps the counter within the range that append and consume rely on for their indices: 10 on a
  // buffer of 4 items becomes 4.
  writeCounter(value > count_ ? count_ : value);
}

}  // namespace engine::gpu
