// Handles: references to objects and behaviours that read as absent once the target is destroyed.
//
// Every Tracked instance owns a slot in one table; a handle is (slot, generation). Destroying
// the target bumps the slot's generation, so old handles fail to resolve even after the slot is
// reused. Resolving is a bounds check and one comparison. Main thread only.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace engine {

struct HandleId {
  uint32_t index = 0;  // 0 is the null handle
  uint32_t generation = 0;
  bool operator==(const HandleId&) const = default;
};

class Tracked {
 public:
  Tracked();
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;
  virtual ~Tracked();
  HandleId handleId() const { return id_; }

 private:
  HandleId id_;
};

namespace handles {
namespace detail {
struct Slot {
  Tracked* target = nullptr;
  uint32_t generation = 1;
};
// The table's slots, kept by handle.cpp: resolving is inline because every Ref read does it.
extern const Slot* gSlots;
extern uint32_t gSlotCount;
}  // namespace detail

// The live target of `id`, or nullptr.
inline Tracked* resolve(HandleId id) {
  if (id.index == 0 || id.index >= detail::gSlotCount) return nullptr;
  const detail::Slot& s = detail::gSlots[id.index];
  return s.generation == id.generation ? s.target : nullptr;
}
// Slots in use (for tests and leak checks).
size_t liveCount();
// Counts every target destroyed so far: raw pointers taken from handles stay valid while it is
// unchanged (a cache of resolved targets checks it instead of resolving each handle again).
uint64_t releaseCount();
}  // namespace handles

// Thrown when code dereferences an absent reference; the engine catches it around every
// behaviour call and logs it, so one faulty behaviour cannot stop the game.
class NullReferenceError : public std::runtime_error {
 public:
  explicit NullReferenceError(const std::string& what) : std::runtime_error(what) {}
};

[[noreturn]] void throwNullReference(const char* typeName);

// A typed reference to an Object or a Behaviour (or a subclass).
template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) : id_(target ? static_cast<const Tracked*>(target)->handleId() : HandleId{}) {}
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : Ref(other.get()) {}

  // The target, or nullptr once it is destroyed.
  T* get() const {
    Tracked* t = handles::resolve(id_);
    return t ? static_cast<T*>(t) : nullptr;
  }
  explicit operator bool() const { return handles::resolve(id_) != nullptr; }
  T* operator->() const {
    T* t = get();
    if (!t) throwNullReference(typeid(T).name());
    return t;
  }
  T& operator*() const { return *operator->(); }
  void reset() { id_ = {}; }
  HandleId id() const { return id_; }
  // Same target (two absent references compare equal).
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  bool operator==(const T* p) const { return get() == p; }

 private:
  HandleId id_;
};

}  // namespace engine
