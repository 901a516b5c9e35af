// GLSL ES 3.10 helpers for kernel sources. GLSL ES has no token pasting, so the GL backend
// expands these itself before compiling:
//
// DH_APPEND_BUFFER(NAME, TYPE, BINDING) declares an Append buffer bound as property NAME: the
// storage blocks NAME (items, binding BINDING) and NAME_Counter (binding BINDING + 1), with
//   bool NAME_append(TYPE v)       false (nothing written) when full
//   bool NAME_consume(out TYPE v)  false (nothing taken) when empty
// Within one dispatch a kernel either appends or consumes.
#pragma once

#include <string>

namespace engine::gpu {

// The source with every DH_APPEND_BUFFER(...) line replaced by its declarations.
std::string expandGlslHelpers(const std::string& source);

}  // namespace engine::gpu
