// The curl-noise velocity field of the particle kernels, written once as a template over the
// number type (float, double for tests, gpu::Lanes for eight particles at once). The GLSL
// kernel (curl_kernels_glsl.cpp) is its twin; keep the two in step.
//
// The field (after Bridson, Hourihan and Nordenstam, "Curl-noise for procedural fluid flow",
// 2007): the velocity is the curl of a vector potential psi, so it has no divergence wherever
// psi is twice differentiable, and particles moved by it neither bunch up nor thin out.
//   psi = c(y) * (noise + plume + rings), in coordinates r = p - origin (the effect's place)
//   noise  sum over octaves o of amp_o * N(k_o r + offset_o + drift): N is vector gradient
//          noise on the 512-entry table (every index masked, so entries of 256 are safe), or in
//          Fake mode a sum of sines (cheaper, still a potential whose curl is taken)
//   plume  an updraft of width ringRadius around the vertical axis from plumeBase up:
//          f(y, rho) * (-r.z, 0, r.x), whose curl rises in the core and returns outside it
//   rings  vortex rings of radius ringRadius spawned every 1 / ringPerSecond s at plumeBase,
//          rising at ringSpeed, of the same azimuthal form around their core circle
//   c(y)   the ceiling: a smooth odd ramp of (plumeBase + plumeHeight - y) / plumeCeiling, so
//          the flow turns sideways under the plume's top (psi's tangential part vanishes there)
// velocity = speedFactor * (intensity * curl psi + risingForce); the rising force is constant,
// so it adds no divergence either.
//
// Sections: parameters; noise; the field.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/gpu/lanes.h"

// Eight-lane values pass in AVX registers only where AVX is on (the x86-64-v3 clone of a
// kernel); these inline helpers never cross a compiled boundary, so the ABI note is moot.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace CurlNoiseParticleSystem::field {

using engine::gpu::fromInt;
using engine::gpu::gather;
using engine::gpu::LaneTraits;
using engine::gpu::lexp;
using engine::gpu::lfloor;
using engine::gpu::lmax;
using engine::gpu::lmin;
using engine::gpu::lsincos;
using engine::gpu::select;
using engine::gpu::splat;
using engine::gpu::splatInt;
using engine::gpu::toInt;

// ---------------------------------------------------------------------------------------------
// Parameters of one dispatch, derived from the kernel inputs (derive() below; the GLSL kernel
// derives them the same way)
// ---------------------------------------------------------------------------------------------
inline constexpr int kMaxOctaves = 16;
inline constexpr int kMaxRings = 4;
inline constexpr float kPlumeSpeed = 1.0f;   // updraft in the plume's core [units/s]
inline constexpr float kRingScale = 0.05f;   // ring magnitude to potential [units^2/s]
inline constexpr float kNoiseScale = 0.1f;   // frequency / length scale to wave number
inline constexpr float kDriftSpeed = 0.15f;  // noise drift [noise cells/s]
inline constexpr float kGainSpeed = 0.25f;   // an octave of gain g moves at about g / 4 [units/s]

struct Inputs {
  int octaves = 5;
  float frequency = 5;
  float noiseScales[3] = {0.4f, 0.23f, 0.11f};
  float noiseGain[3] = {1, 0.5f, 0.25f};
  float risingForce[3] = {0, 0, -0.3f};
  bool useFake = false;
  float time = 0;
  float plumeBase = -3, plumeHeight = 8, plumeCeiling = 3;
  float ringRadius = 1.25f, ringMagnitude = 10, ringFalloff = 0.7f, ringSpeed = 0.3f,
        ringPerSecond = 0.125f;
  float intensity = 1, speedFactor = 1;
  float origin[3] = {0, 0, 0};
};

struct Params {
  int octaves;
  float k[kMaxOctaves], amp[kMaxOctaves];  // wave number [1/unit], potential amplitude
  bool fake;
  float drift;
  float base, top, ceilingWidth;
  float ringRadius, invFalloff2;
  int rings;
  float ringY[kMaxRings], ringAmp[kMaxRings];
  float rising[3], intensity, speed, origin[3];
};

// Quintic smooth step on [0, 1] (flat to the second derivative at both ends), and its slope.
template <typename T>
inline T smooth5(T t, T& slope) {
  t = lmin(lmax(t, splat<T>(0)), splat<T>(1));
  slope = splat<T>(30) * t * t * (t - splat<T>(1)) * (t - splat<T>(1));
  return t * t * t * (t * (t * splat<T>(6) - splat<T>(15)) + splat<T>(10));
}
inline float smooth5(float t) {
  float s;
  return smooth5(t, s);
}

inline Params derive(const Inputs& in) {
  Params p{};
  p.octaves = std::clamp(in.octaves, 1, kMaxOctaves);
  // Length scales and gains: the three given, then each further octave continues the ratio of
  // the last two.
  float scale[kMaxOctaves], gain[kMaxOctaves];
  for (int o = 0; o < p.octaves; ++o) {
    if (o < 3) {
      scale[o] = in.noiseScales[o];
      gain[o] = in.noiseGain[o];
    } else {
      scale[o] = scale[o - 1] * (scale[2] / (scale[1] != 0 ? scale[1] : 1.0f));
      gain[o] = gain[o - 1] * (gain[2] / (gain[1] != 0 ? gain[1] : 1.0f));
    }
    float s = std::max(std::fabs(scale[o]), 1e-4f);
    p.k[o] = kNoiseScale * in.frequency / s;
    p.amp[o] = kGainSpeed * gain[o] / p.k[o];  // the curl of amp * N(k r) is about k * amp
  }
  p.fake = in.useFake;
  p.drift = in.time * kDriftSpeed;
  p.base = in.plumeBase;
  p.top = in.plumeBase + in.plumeHeight;
  p.ceilingWidth = std::max(in.plumeCeiling, 1e-3f);
  p.ringRadius = std::max(in.ringRadius, 1e-3f);
  p.invFalloff2 = 1.0f / std::max(in.ringFalloff * in.ringFalloff, 1e-6f);
  // The rings alive now: the last kMaxRings spawned, faded in over their first 0.5 s and out
  // over their last unit below the top.
  float period = 1.0f / std::max(in.ringPerSecond, 1e-4f);
  float newest = std::floor(in.time / period);
  for (int j = 0; j < kMaxRings; ++j) {
    float k = newest - float(j);
    if (k < 0) break;
    float age = in.time - k * period;
    float y = p.base + in.ringSpeed * age;
    float env = smooth5(age / 0.5f) * (1.0f - smooth5(y - (p.top - 1.0f)));
    p.ringY[p.rings] = y;
    p.ringAmp[p.rings] = in.ringMagnitude * kRingScale * env;
    ++p.rings;
  }
  for (int i = 0; i < 3; ++i) {
    p.rising[i] = in.risingForce[i];
    p.origin[i] = in.origin[i];
  }
  p.intensity = in.intensity;
  p.speed = in.speedFactor;
  return p;
}

// ---------------------------------------------------------------------------------------------
// Noise
// ---------------------------------------------------------------------------------------------
// The 16 gradient directions (cube edges, four repeated), component + 1 packed two bits a
// direction: component c of direction h is ((kGrad[c] >> 2h) & 3) - 1.
constexpr int32_t packGrad(int c) {
  const int8_t g[16][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0},
                           {1, 0, 1}, {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1},
                           {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1},
                           {1, 1, 0}, {-1, 1, 0}, {0, -1, 1}, {0, -1, -1}};
  uint32_t bits = 0;
  for (int h = 0; h < 16; ++h) bits |= uint32_t(g[h][c] + 1) << (2 * h);
  return int32_t(bits);
}
inline constexpr int32_t kGrad[3] = {packGrad(0), packGrad(1), packGrad(2)};

// Three gradient-noise values at q (one per potential component) and their derivatives:
// value[c], d[c][j] = d value[c] / d q[j].
template <typename T>
struct Noise3 {
  T value[3];
  T d[3][3];
};

template <typename T>
inline void gradientNoise(const int32_t* P, const T q[3], Noise3<T>& out) {
  using I = typename LaneTraits<T>::Int;
  const I m8 = splatInt<I>(255), m9 = splatInt<I>(511), one = splatInt<I>(1);
  T f[3], u[3], du[3];
  I cell[3];
  for (int j = 0; j < 3; ++j) {
    T fl = lfloor(q[j]);
    cell[j] = toInt(fl) & m8;
    f[j] = q[j] - fl;
    u[j] = smooth5(f[j], du[j]);
  }
  // Corner hashes, corner n = x + 2y + 4z.
  I a = gather(P, cell[0]), b = gather(P, (cell[0] + one) & m9);
  I ya[2] = {gather(P, (a + cell[1]) & m9), gather(P, (a + cell[1] + one) & m9)};
  I yb[2] = {gather(P, (b + cell[1]) & m9), gather(P, (b + cell[1] + one) & m9)};
  I h[8];
  for (int y = 0; y < 2; ++y)
    for (int z = 0; z < 2; ++z) {
      I zz = cell[2] + splatInt<I>(z);
      h[0 + 2 * y + 4 * z] = gather(P, (ya[y] + zz) & m9);
      h[1 + 2 * y + 4 * z] = gather(P, (yb[y] + zz) & m9);
    }
  // Per corner and component: the gradient g and the value g . (f - corner).
  T v[3][8], g[3][3][8];
  for (int n = 0; n < 8; ++n) {
    T dx = f[0] - splat<T>(float(n & 1)), dy = f[1] - splat<T>(float((n >> 1) & 1)),
      dz = f[2] - splat<T>(float((n >> 2) & 1));
    I hc[3] = {h[n] & splatInt<I>(15), (h[n] >> 4) & splatInt<I>(15),
               gather(P, (h[n] + splatInt<I>(89)) & m9) & splatInt<I>(15)};
    for (int c = 0; c < 3; ++c) {
      I sh = hc[c] << 1;
      T gx = fromInt<T>(((splatInt<I>(kGrad[0]) >> sh) & splatInt<I>(3)) - one);
      T gy = fromInt<T>(((splatInt<I>(kGrad[1]) >> sh) & splatInt<I>(3)) - one);
      T gz = fromInt<T>(((splatInt<I>(kGrad[2]) >> sh) & splatInt<I>(3)) - one);
      g[c][0][n] = gx;
      g[c][1][n] = gy;
      g[c][2][n] = gz;
      v[c][n] = gx * dx + gy * dy + gz * dz;
    }
  }
  // Trilinear blend with the smooth weights u, for values and gradient components alike.
  auto blend = [&](const T* s, T k[8]) {
    k[0] = s[0];
    k[1] = s[1] - s[0];
    k[2] = s[2] - s[0];
    k[3] = s[4] - s[0];
    k[4] = s[0] - s[1] - s[2] + s[3];
    k[5] = s[0] - s[2] - s[4] + s[6];
    k[6] = s[0] - s[1] - s[4] + s[5];
    k[7] = -s[0] + s[1] + s[2] - s[3] + s[4] - s[5] - s[6] + s[7];
    return k[0] + k[1] * u[0] + k[2] * u[1] + k[3] * u[2] + k[4] * u[0] * u[1] +
           k[5] * u[1] * u[2] + k[6] * u[2] * u[0] + k[7] * u[0] * u[1] * u[2];
  };
  for (int c = 0; c < 3; ++c) {
    T k[8], kg[8];
    out.value[c] = blend(v[c], k);
    out.d[c][0] =
        blend(g[c][0], kg) + du[0] * (k[1] + k[4] * u[1] + k[6] * u[2] + k[7] * u[1] * u[2]);
    out.d[c][1] =
        blend(g[c][1], kg) + du[1] * (k[2] + k[4] * u[0] + k[5] * u[2] + k[7] * u[0] * u[2]);
    out.d[c][2] =
        blend(g[c][2], kg) + du[2] * (k[3] + k[5] * u[1] + k[6] * u[0] + k[7] * u[0] * u[1]);
  }
}

// Fake mode: (sin(q.y + 1.3 q.z), sin(q.z + 1.3 q.x), sin(q.x + 1.3 q.y)).
template <typename T>
inline void sineNoise(const T q[3], Noise3<T>& out) {
  for (int c = 0; c < 3; ++c) {
    int a = (c + 1) % 3, b = (c + 2) % 3;
    T s, co;
    lsincos(q[a] + splat<T>(1.3f) * q[b], s, co);
    out.value[c] = s;
    out.d[c][c] = splat<T>(0);
    out.d[c][a] = co;
    out.d[c][b] = splat<T>(1.3f) * co;
  }
}

// ---------------------------------------------------------------------------------------------
// The field
// ---------------------------------------------------------------------------------------------
// Adds f * (-r.z, 0, r.x) with f's gradient df to the potential and its Jacobian.
template <typename T>
inline void addAzimuthal(T f, const T df[3], const T r[3], T psi[3], T J[3][3]) {
  psi[0] = psi[0] - f * r[2];
  psi[2] = psi[2] + f * r[0];
  for (int j = 0; j < 3; ++j) {
    J[0][j] = J[0][j] - r[2] * df[j];
    J[2][j] = J[2][j] + r[0] * df[j];
  }
  J[0][2] = J[0][2] - f;
  J[2][0] = J[2][0] + f;
}

// The velocity at world point p (see the file's head).
template <typename T>
inline void velocity(const Params& P, const int32_t* table, const T p[3], T v[3]) {
  T r[3] = {p[0] - splat<T>(P.origin[0]), p[1] - splat<T>(P.origin[1]),
            p[2] - splat<T>(P.origin[2])};
  T psi[3] = {splat<T>(0), splat<T>(0), splat<T>(0)};
  T J[3][3];
  for (auto& row : J)
    for (T& x : row) x = splat<T>(0);

  for (int o = 0; o < P.octaves; ++o) {
    T k = splat<T>(P.k[o]), amp = splat<T>(P.amp[o]);
    float off = float(o) * 17.31f;
    T q[3] = {r[0] * k + splat<T>(off), r[1] * k + splat<T>(off * 0.61f - P.drift),
              r[2] * k + splat<T>(off * 1.37f)};
    Noise3<T> n;
    if (P.fake)
      sineNoise(q, n);
    else
      gradientNoise(table, q, n);
    T ak = amp * k;
    for (int c = 0; c < 3; ++c) {
      psi[c] = psi[c] + amp * n.value[c];
      for (int j = 0; j < 3; ++j) J[c][j] = J[c][j] + ak * n.d[c][j];
    }
  }

  T rho = r[0] * r[0] + r[2] * r[2];
  T R = splat<T>(P.ringRadius), R2 = R * R;
  {  // plume: f = -(U / 2) h(y) exp(-rho / R^2)
    T hs, h = smooth5(r[1] - splat<T>(P.base), hs);
    T G = lexp(-rho / R2);
    T f = splat<T>(-0.5f * kPlumeSpeed) * h * G;
    T df[3] = {f * splat<T>(-2.0f) * r[0] / R2, splat<T>(-0.5f * kPlumeSpeed) * hs * G,
               f * splat<T>(-2.0f) * r[2] / R2};
    addAzimuthal(f, df, r, psi, J);
  }
  for (int i = 0; i < P.rings; ++i) {  // rings: f = m exp(-d^2 / F^2) / R
    T e = rho - R2, dy = r[1] - splat<T>(P.ringY[i]);
    T d2 = e * e / (splat<T>(4) * R2) + dy * dy;
    T f = splat<T>(P.ringAmp[i]) * lexp(-d2 * splat<T>(P.invFalloff2)) / R;
    T s = -f * splat<T>(P.invFalloff2);
    T df[3] = {s * e * r[0] / R2, s * splat<T>(2) * dy, s * e * r[2] / R2};
    addAzimuthal(f, df, r, psi, J);
  }
  {  // ceiling: psi <- c psi, c = ramp((top - y) / width), odd, flat at +-1
    T t = (splat<T>(P.top) - r[1]) / splat<T>(P.ceilingWidth);
    t = lmin(lmax(t, splat<T>(-1)), splat<T>(1));
    T t2 = t * t;
    T c = t * (splat<T>(15) - splat<T>(10) * t2 + splat<T>(3) * t2 * t2) / splat<T>(8);
    T dc = -splat<T>(15.0f / 8.0f) * (splat<T>(1) - t2) * (splat<T>(1) - t2) /
           splat<T>(P.ceilingWidth);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) J[i][j] = J[i][j] * c;
      J[i][1] = J[i][1] + psi[i] * dc;
    }
  }
  T s = splat<T>(P.speed), in = splat<T>(P.intensity);
  v[0] = s * (in * (J[2][1] - J[1][2]) + splat<T>(P.rising[0]));
  v[1] = s * (in * (J[0][2] - J[2][0]) + splat<T>(P.rising[1]));
  v[2] = s * (in * (J[1][0] - J[0][1]) + splat<T>(P.rising[2]));
}

}  // namespace CurlNoiseParticleSystem::field

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
