// CurlParticleUtility: the noise table, the position jitter and the combined mesh of an effect.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/core/math.h"
#include "engine/render/mesh.h"

namespace CurlNoiseParticleSystem::Utility {

class CurlParticleUtility {
 public:
  static constexpr int MAX_VERTEX_NUM = 65534;

  // 256 draws of floor(Xorshift(seed).Random() * 256), repeated to 512 entries. The draws are
  // not a permutation: values repeat, and 256 itself can occur (Random() can give 1).
  static std::array<int32_t, 512> CreateGrid(int32_t seed);
  // baseVec plus three uniform draws in [-range, range] of the engine's random source (x, y, z).
  static engine::Vec3 GetRandomVector(engine::Vec3 baseVec, float range);
  // num copies of sub-mesh 0 of `mesh` in one mesh; copy k's vertices carry (k, k) in texture
  // channel 1. Its bounds are +-100 on each axis (its shader places the vertices).
  static std::shared_ptr<engine::render::Mesh> CreateCombinedMesh(const engine::render::Mesh& mesh,
                                                                  int num);
  // The combined mesh of (mesh, num), made once and shared by every effect that asks while one
  // of them holds it.
  static std::shared_ptr<const engine::render::Mesh> SharedCombinedMesh(
      const std::shared_ptr<const engine::render::Mesh>& mesh, int num);
};

}  // namespace CurlNoiseParticleSystem::Utility
