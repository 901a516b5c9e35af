// The shader library (internal to the renderer): GLSL ES 3.00 sources by name, the built-in
// ones registered at start-up.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace engine::render {

struct ShaderSource {
  std::string vertex, fragment;
  uint64_t revision = 0;
  // The vertex stage for skinned meshes ("" when the shader has none: skinned meshes drawn
  // with it show as bound). Bone indices at location 6, weights at 7, the skin matrices in
  // u_bones (three rows a bone, anim::Skeleton::kMaxBones bones).
  std::string skinnedVertex;
};

struct ShaderLibrary {
  std::map<std::string, ShaderSource, std::less<>> sources;
  uint64_t revision = 0;
};

// The library, with "Standard", "Unlit" and the renderer's own ("hidden/...") in it.
ShaderLibrary& shaderLibrary();
// A fresh copy of the built-in shaders as shaderLibrary() starts with them (safe to make on any
// thread: it shares nothing).
ShaderLibrary builtinShaders();

}  // namespace engine::render
