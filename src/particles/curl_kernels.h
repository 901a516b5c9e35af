// The compute program of the curl-noise particles: kernels "Init", "Stop", "Emit" and
// "CurlNoiseMain", 8 threads a group along x, one thread a particle (GLSL twin in
// curl_kernels_glsl.cpp). Inputs by property name:
//   Init, Stop     _Particles, _DeadList
//   Emit           _Particles, _ParticlePool, _Position, _Color, _MinLifeTime, _MaxLifeTime,
//                  _Delay, _Scale, _BaseScale, and _RandomRange (each particle starts within
//                  that much of _Position on each axis, so one emission is a cloud, not a point)
//   CurlNoiseMain  _P, _Particles, _DeadList, _Octaves, _Frequency, _NoiseScales, _NoiseGain,
//                  _RisingForce, _UseFake, _Time, _PlumeBase, _PlumeHeight, _PlumeCeiling,
//                  _RingRadius, _RingMagnitude, _RingFalloff, _RingSpeed, _RingPerSecond,
//                  _CurlNoiseIntencity, _SpeedFactor, _DeltaTime, and _Origin (the effect's
//                  world position, where the plume, its ceiling and the rings stand)
// A live particle moves by velocity * _DeltaTime each step (the velocity at the step's
// midpoint) (after its delay has run out), ages,
// grows from scale 1 to 2 over its life, and returns its index to the pool when its time passes
// its lifetime.
#pragma once

#include <cstdint>

#include "particles/Particle.h"
#include "particles/curl_field.h"

namespace CurlNoiseParticleSystem::kernels {

inline constexpr const char* kProgramName = "CurlNoiseParticleSystem/CurlNoise";
inline constexpr int kGroupSize = 8;

// Registers the program (once; later calls do nothing).
void registerProgram();

// The GLSL source of the four kernels.
const char* glslSource();

// One simulation step over particles [first, end) (whole groups of 8), appending the indices of
// the particles that die with `onDeath`. Lanes: eight particles at once; Scalar: one at a time
// in float (kept to measure the lanes against).
using DeathFn = void (*)(void* user, uint32_t index);
void stepLanes(const field::Params& p, const int32_t* table, float dt, Particle* particles,
               uint32_t first, uint32_t end, DeathFn onDeath, void* user);
void stepScalar(const field::Params& p, const int32_t* table, float dt, Particle* particles,
                uint32_t first, uint32_t end, DeathFn onDeath, void* user);

// The random numbers of Emit thread `thread`: a 32-bit hash (the same in GLSL).
inline uint32_t hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}
inline float unitFloat(uint32_t h) { return float(h >> 8) * (1.0f / 16777216.0f); }

}  // namespace CurlNoiseParticleSystem::kernels
