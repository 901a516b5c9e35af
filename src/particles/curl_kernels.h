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
// Before each CurlNoiseMain dispatch the program derives, on the host, what every invocation
// shares (field::derive): _FieldK and _FieldAmp (wave number and amplitude of each octave),
// _FieldRingY and _FieldRingAmp (height and strength of each live ring) and _FieldRings.
// A live particle moves by velocity * _DeltaTime each step (the velocity at the step's
// midpoint) (after its delay has run out), ages,
// grows from scale 1 to 2 over its life, and returns its index to the pool when its time passes
// its lifetime.
#pragma once

#include <cstdint>

#include "engine/gpu/compute_shader.h"
#include "particles/Particle.h"
#include "particles/curl_field.h"

namespace CurlNoiseParticleSystem::kernels {

inline constexpr const char* kProgramName = "CurlNoiseParticleSystem/CurlNoise";
inline constexpr int kGroupSize = 8;

// The property ids of every kernel input (looked up once).
struct Ids {
  int particles = engine::gpu::propertyToId("_Particles");
  int deadList = engine::gpu::propertyToId("_DeadList");
  int pool = engine::gpu::propertyToId("_ParticlePool");
  int position = engine::gpu::propertyToId("_Position");
  int color = engine::gpu::propertyToId("_Color");
  int minLife = engine::gpu::propertyToId("_MinLifeTime");
  int maxLife = engine::gpu::propertyToId("_MaxLifeTime");
  int delay = engine::gpu::propertyToId("_Delay");
  int scale = engine::gpu::propertyToId("_Scale");
  int baseScale = engine::gpu::propertyToId("_BaseScale");
  int randomRange = engine::gpu::propertyToId("_RandomRange");
  int table = engine::gpu::propertyToId("_P");
  int octaves = engine::gpu::propertyToId("_Octaves");
  int frequency = engine::gpu::propertyToId("_Frequency");
  int noiseScales = engine::gpu::propertyToId("_NoiseScales");
  int noiseGain = engine::gpu::propertyToId("_NoiseGain");
  int risingForce = engine::gpu::propertyToId("_RisingForce");
  int useFake = engine::gpu::propertyToId("_UseFake");
  int time = engine::gpu::propertyToId("_Time");
  int plumeBase = engine::gpu::propertyToId("_PlumeBase");
  int plumeHeight = engine::gpu::propertyToId("_PlumeHeight");
  int plumeCeiling = engine::gpu::propertyToId("_PlumeCeiling");
  int ringRadius = engine::gpu::propertyToId("_RingRadius");
  int ringMagnitude = engine::gpu::propertyToId("_RingMagnitude");
  int ringFalloff = engine::gpu::propertyToId("_RingFalloff");
  int ringSpeed = engine::gpu::propertyToId("_RingSpeed");
  int ringPerSecond = engine::gpu::propertyToId("_RingPerSecond");
  int intensity = engine::gpu::propertyToId("_CurlNoiseIntencity");
  int speed = engine::gpu::propertyToId("_SpeedFactor");
  int deltaTime = engine::gpu::propertyToId("_DeltaTime");
  int origin = engine::gpu::propertyToId("_Origin");
  int fieldK = engine::gpu::propertyToId("_FieldK");
  int fieldAmp = engine::gpu::propertyToId("_FieldAmp");
  int fieldRingY = engine::gpu::propertyToId("_FieldRingY");
  int fieldRingAmp = engine::gpu::propertyToId("_FieldRingAmp");
  int fieldRings = engine::gpu::propertyToId("_FieldRings");
};
const Ids& ids();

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
inline float unitFloat(uint32_t h) {
  return float(h >> 8) * (1.0f / 16777216.0f);
}

}  // namespace CurlNoiseParticleSystem::kernels
