// GLSL ES 3.10 helpers for kernel sources (added before every program's own source).
#pragma once

namespace engine::gpu {

// DH_APPEND_BUFFER(NAME, TYPE, BINDING) declares an Append buffer's two storage blocks on
// bindings BINDING and BINDING + 1, with
//   bool NAME_append(TYPE v)    false (nothing written) when full
//   bool NAME_consume(out TYPE v)  false when empty
// Within one dispatch a kernel either appends or consumes.
inline constexpr const char* kGlslHelpers = R"(
#define DH_APPEND_BUFFER(NAME, TYPE, BINDING)                                   \
  layout(std430, binding = BINDING) buffer NAME { TYPE NAME##_items[]; };       \
  layout(std430, binding = BINDING + 1) buffer NAME##_Counter { int NAME##_count; }; \
  bool NAME##_append(TYPE v) {                                                  \
    int c = atomicAdd(NAME##_count, 1);                                         \
    if (c >= NAME##_items.length()) { atomicAdd(NAME##_count, -1); return false; } \
    NAME##_items[c] = v;                                                        \
    return true;                                                                \
  }                                                                             \
  bool NAME##_consume(out TYPE v) {                                             \
    int c = atomicAdd(NAME##_count, -1);                                        \
    if (c <= 0) { atomicAdd(NAME##_count, 1); return false; }                   \
    v = NAME##_items[c - 1];                                                    \
    return true;                                                                \
  }
)";

}  // namespace engine::gpu
