// The particle record of the GPU buffer (64 bytes, little-endian, the layout the kernels and
// the drawing shader read) and one emission request.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/math.h"

namespace CurlNoiseParticleSystem {

struct Particle {
  int32_t id = 0;      // index, 0 .. count - 1
  int32_t active = 0;  // 1 alive, 0 dead
  engine::Vec3 position;
  engine::Vec3 velocity;
  engine::Vec3 color;   // RGB
  float scale = 1;      // 1 at birth
  float baseScale = 0;  // size of the particle mesh
  float time = 0;       // seconds lived
  float liefTime = 0;   // lifetime [s]
  float delay = 0;      // seconds before it starts
};
static_assert(sizeof(Particle) == 64);
static_assert(offsetof(Particle, position) == 8 && offsetof(Particle, velocity) == 20 &&
              offsetof(Particle, color) == 32 && offsetof(Particle, scale) == 44 &&
              offsetof(Particle, delay) == 60);

struct ParticleParam {
  engine::Vec3 Position;
  engine::Vec3 Color;  // RGB
  float Delay = 0;     // [s]
};

}  // namespace CurlNoiseParticleSystem
