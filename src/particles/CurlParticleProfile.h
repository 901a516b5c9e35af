// CurlParticleProfile: the flow's settings, shared by reference between effects. Values out of
// range are clamped where they are used (Seed, Octaves, Frequency; see CurlParticle).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"

namespace CurlNoiseParticleSystem {

enum class CurlNoiseType : int32_t { Normal = 0, Fake = 1 };

class CurlParticleProfile {
 public:
  // Sent as "_UseFake" (type != Normal).
  CurlNoiseParticleSystem::CurlNoiseType CurlNoiseType =
      CurlNoiseParticleSystem::CurlNoiseType::Normal;
  float CurlNoiseIntencity = 1;
  engine::Color ParticleColor = engine::Color::white();  // of emitted particles (RGB)
  float SpeedFactor = 1;
  std::vector<float> NoiseScales{0.4f, 0.23f, 0.11f};  // length scale of octaves 1..3
  std::vector<float> NoiseGain{1, 0.5f, 0.25f};        // their speed [4 x units/s]
  float PlumeBase = -3;                                // [units below the effect's origin]
  float PlumeHeight = 8;                               // plume top above its base [units]
  float PlumeCeiling = 3;  // depth under the top over which the flow turns sideways [units]
  float RingRadius = 1.25f;
  float RingMagnitude = 10;
  float RingFalloff = 0.7f;               // core thickness of a ring [units]
  float RingSpeed = 0.3f;                 // rise [units/s]
  float RingPerSecond = 0.125f;           // rings spawned per second
  engine::Vec3 RisingForce{0, 0, -0.3f};  // added to the velocity [units/s]
  int32_t Seed = 100;                     // noise table seed [Limit: 0..1073741824]
  int32_t Octaves = 5;                    // [Limit: 1..16]
  float Frequency = 5;                    // [Limit: 0.1..64]
};

}  // namespace CurlNoiseParticleSystem
