/*
 * Keeps the slot table behind every handle. Construction claims a freed slot or appends one, and
 * destruction empties the slot, raises its generation and queues it for reuse.
 */
#include "engine/core/handle.h"

#include <vector>

namespace engine {
namespace handles::detail {
const Slot* gSlots = nullptr;
uint32_t gSlotCount = 0;
}  // namespace handles::detail

namespace {

using handles::detail::Slot;

struct Table {
  std::vector<Slot> slots{Slot{}};  // slot 0 stays empty: the null handle
  std::vector<uint32_t> freeList;
  size_t live = 0;
  uint64_t released = 0;
};

Table& table() {
  static Table* t = new Table();  // outlives static destructors that may still hold handles
  return *t;
}

}  // namespace

Tracked::Tracked() {
  Table& t = table();
  uint32_t index;
  if (!t.freeList.empty()) {
    index = t.freeList.back();
    t.freeList.pop_back();
  } else {
    index = uint32_t(t.slots.size());
    t.slots.push_back({});
    // Growing may move the vector's storage, so the copies that inline resolving reads must be
    // refreshed. Reusing a freed slot moves nothing and skips this.
    handles::detail::gSlots = t.slots.data();
    handles::detail::gSlotCount = uint32_t(t.slots.size());
  }
  t.slots[index].target = this;
  id_ = {index, t.slots[index].generation};
  ++t.live;
}

Tracked::~Tracked() {
  Table& t = table();
  Slot& s = t.slots[id_.index];
  s.target = nullptr;
  ++s.generation;
  // Generation 0 is skipped on wrap-around because a default HandleId carries it.
  if (s.generation == 0) s.generation = 1;
  t.freeList.push_back(id_.index);
  --t.live;
  ++t.released;
}

namespace handles {
size_t liveCount() {
  return table().live;
}
uint64_t releaseCount() {
  return table().released;
}
}  // namespace handles

void throwNullReference(const char* typeName) {
  throw NullReferenceError(std::string("reference to a destroyed or missing ") + typeName);
}

}  // namespace engine
