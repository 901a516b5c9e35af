// The GLSL ES 3.10 twin of curl_kernels.cpp and curl_field.h: the same maths, so the two
// backends agree to float rounding. One difference of form: the noise sums its corners' weighted
// values directly (fewer arrays, faster on a software rasteriser), where the CPU blends them
// with the trilinear coefficients (faster in lanes); the two are the same polynomial.
#include "particles/curl_kernels.h"

namespace CurlNoiseParticleSystem::kernels {

// Supplies one GLSL text for all four kernels, in which the KERNEL_ macros choose the buffers,
// uniforms and main that each one compiles. Init, Stop and the main step append freed indices to
// the dead list, while Emit consumes from the pool. The main step calls flowVelocity twice, at the
// particle and half a step ahead. That function sums a vector potential and its derivatives from
// noise octaves, plume and rings, fades both towards the ceiling, and takes the curl, which makes
// this part of the flow free of divergence. The host must upload the _Field values before the
// dispatch.
const char* glslSource() {
  // Particle uses only 4-byte scalars because std430 would align a vec3 to 16 bytes; its 16 fields
  // pack into 64 bytes, in an order that must match the C++ record. In the ceiling block, c is 1
  // at a full width below the top, (15 - 10 + 3) / 8, about 0.79 at half a width, and 0 at the
  // top, where the curl has no vertical part left and only the rising force can lift. Adding psi
  // times dc is the product rule; without it the velocity would no longer be the curl of the faded
  // potential.
  return R"GLSL(
struct Particle {
  int id; int isActive;  // "active" is reserved in GLSL
  float px; float py; float pz;
  float vx; float vy; float vz;
  float r; float g; float b;
  float scale; float baseScale; float time; float liefTime; float delay;
};
layout(std430, binding = 0) buffer _Particles { Particle _Particles_items[]; };

#if defined(KERNEL_Init) || defined(KERNEL_Stop) || defined(KERNEL_CurlNoiseMain)
DH_APPEND_BUFFER(_DeadList, uint, 1)
#endif
#ifdef KERNEL_Emit
DH_APPEND_BUFFER(_ParticlePool, uint, 1)
#endif

uint hash(uint x) {
  x ^= x >> 16; x *= 0x7feb352du; x ^= x >> 15; x *= 0x846ca68bu; x ^= x >> 16;
  return x;
}
float unitFloat(uint h) { return float(h >> 8) * (1.0 / 16777216.0); }

#ifdef KERNEL_Init
void main() {
  uint i = gl_GlobalInvocationID.x;
  _Particles_items[i].isActive = 0;
  _DeadList_append(i);
}
#endif

#ifdef KERNEL_Stop
void main() {
  uint i = gl_GlobalInvocationID.x;
  if (_Particles_items[i].isActive != 0) {
    _Particles_items[i].isActive = 0;
    _DeadList_append(i);
  }
}
#endif

#ifdef KERNEL_Emit
uniform vec4 _Position;
uniform vec4 _Color;
uniform float _MinLifeTime;
uniform float _MaxLifeTime;
uniform float _Delay;
uniform float _Scale;
uniform float _BaseScale;
uniform float _RandomRange;
uniform float _Time;
void main() {
  uint index;
  if (!_ParticlePool_consume(index) || int(index) >= _Particles_items.length()) return;
  uint seed = hash(floatBitsToUint(_Position.x) ^ hash(floatBitsToUint(_Position.y)) ^
                   hash(floatBitsToUint(_Position.z) + floatBitsToUint(_Time)));
  uint h = hash(gl_GlobalInvocationID.x ^ seed);
  uint h1 = hash(h), h2 = hash(h1), h3 = hash(h2);
  Particle q;
  q.id = _Particles_items[index].id;
  q.isActive = 1;
  q.px = _Position.x + (unitFloat(h1) * 2.0 - 1.0) * _RandomRange;
  q.py = _Position.y + (unitFloat(h2) * 2.0 - 1.0) * _RandomRange;
  q.pz = _Position.z + (unitFloat(h3) * 2.0 - 1.0) * _RandomRange;
  q.vx = 0.0; q.vy = 0.0; q.vz = 0.0;
  q.r = _Color.x; q.g = _Color.y; q.b = _Color.z;
  q.scale = _Scale;
  q.baseScale = _BaseScale;
  q.time = 0.0;
  q.liefTime = _MinLifeTime + (_MaxLifeTime - _MinLifeTime) * unitFloat(h);
  q.delay = _Delay;
  _Particles_items[index] = q;
}
#endif

#ifdef KERNEL_CurlNoiseMain
layout(std430, binding = 3) readonly buffer _P { int _P_items[]; };
uniform int _Octaves;
uniform float _RisingForce[3];
uniform bool _UseFake;
uniform float _Time;
uniform float _PlumeBase;
uniform float _PlumeHeight;
uniform float _PlumeCeiling;
uniform float _RingRadius;
uniform float _RingFalloff;
uniform float _CurlNoiseIntencity;
uniform float _SpeedFactor;
uniform float _DeltaTime;
uniform float _Origin[3];
// _Frequency, _NoiseScales, _NoiseGain, _RingMagnitude, _RingSpeed and _RingPerSecond are read
// on the host, which derives these before each dispatch (prepareMain, field::derive): before each dispatch (prepareMain, from field::derive).
uniform float _FieldK[16];
uniform float _FieldAmp[16];
uniform float _FieldRingY[4];
uniform float _FieldRingAmp[4];
uniform int _FieldRings;

const float kPlumeSpeed = 1.0;
const float kDriftSpeed = 0.15;
const int kMaxOctaves = 16;

float smooth5(float t, out float slope) {
  t = clamp(t, 0.0, 1.0);
  slope = 30.0 * t * t * (t - 1.0) * (t - 1.0);
  return t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
}
vec3 smooth5v(vec3 t, out vec3 slope) {
  t = clamp(t, 0.0, 1.0);
  slope = 30.0 * t * t * (t - 1.0) * (t - 1.0);
  return t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
}

int P(int i) { return _P_items[i & 511]; }

// Gradient direction h (0..15), component c: ((G[c] >> 2h) & 3) - 1: the 16 directions of the
// CPU twin (field::kGrad), component + 1 packed two bits a direction.
const ivec3 kGradBits = ivec3(0x52552222, 0x0a22550a, 0x250a0a55);

// Three noise values (one per component) and d[c] = their gradients.
void gradientNoise(vec3 q, ivec3 G, out vec3 value, out mat3 d) {
  vec3 fl = floor(q);
  ivec3 cell = ivec3(fl) & 255;
  vec3 f = q - fl;
  vec3 du;
  vec3 u = smooth5v(f, du);
  int a = P(cell.x), b = P(cell.x + 1);
  int ya[2] = int[2](P(a + cell.y), P(a + cell.y + 1));
  int yb[2] = int[2](P(b + cell.y), P(b + cell.y + 1));
  int h[8];
  for (int y = 0; y < 2; ++y)
    for (int z = 0; z < 2; ++z) {
      int zz = cell.z + z;
      h[0 + 2 * y + 4 * z] = P(ya[y] + zz);
      h[1 + 2 * y + 4 * z] = P(yb[y] + zz);
    }
  value = vec3(0.0);
  d = mat3(0.0);
  for (int n = 0; n < 8; ++n) {
    bvec3 bit = bvec3((n & 1) != 0, ((n >> 1) & 1) != 0, ((n >> 2) & 1) != 0);
    vec3 wv = mix(1.0 - u, u, bvec3(bit));
    vec3 dwv = mix(-du, du, bvec3(bit));
    float w = wv.x * wv.y * wv.z;
    vec3 dw = vec3(dwv.x * wv.y * wv.z, wv.x * dwv.y * wv.z, wv.x * wv.y * dwv.z);
    vec3 dd = mix(f, f - 1.0, bvec3(bit));
    int hc[3] = int[3](h[n] & 15, (h[n] >> 4) & 15, P(h[n] + 89) & 15);
    for (int c = 0; c < 3; ++c) {
      int sh = hc[c] << 1;
      vec3 gg = vec3(float(((G.x >> sh) & 3) - 1), float(((G.y >> sh) & 3) - 1),
                     float(((G.z >> sh) & 3) - 1));
      float v = gg.x * dd.x + gg.y * dd.y + gg.z * dd.z;
      value[c] += w * v;
      d[c] += dw * v + w * gg;
    }
  }
}

void sineNoise(vec3 q, out vec3 value, out mat3 d) {
  for (int c = 0; c < 3; ++c) {
    int a = (c + 1) % 3, b = (c + 2) % 3;
    float x = q[a] + 1.3 * q[b];
    float s = sin(x), co = cos(x);
    value[c] = s;
    vec3 row = vec3(0.0);
    row[a] = co;
    row[b] = 1.3 * co;
    d[c] = row;
  }
}

// J[i][j] = d psi_i / d r_j, kept as rows: J[i] is a vec3.
void addAzimuthal(float f, vec3 df, vec3 r, inout vec3 psi, inout vec3 J[3]) {
  psi.x -= f * r.z;
  psi.z += f * r.x;
  J[0] -= r.z * df;
  J[2] += r.x * df;
  J[0].z -= f;
  J[2].x += f;
}

vec3 flowVelocity(vec3 world) {
  // Parameters (the per-octave and per-ring ones come derived from the host).
  int octaves = clamp(_Octaves, 1, kMaxOctaves);
  float base = _PlumeBase, top = _PlumeBase + _PlumeHeight;
  float ceilingWidth = max(_PlumeCeiling, 1e-3);
  float R = max(_RingRadius, 1e-3);
  float invFalloff2 = 1.0 / max(_RingFalloff * _RingFalloff, 1e-6);
  float drift = _Time * kDriftSpeed;

  vec3 r = world - vec3(_Origin[0], _Origin[1], _Origin[2]);
  vec3 psi = vec3(0.0);
  vec3 J[3] = vec3[3](vec3(0.0), vec3(0.0), vec3(0.0));
  ivec3 G = kGradBits;
  for (int o = 0; o < octaves; ++o) {
    float k = _FieldK[o];
    float amp = _FieldAmp[o];
    float off = float(o) * 17.31;
    vec3 qq = vec3(r.x * k + off, r.y * k + (off * 0.61 - drift), r.z * k + off * 1.37);
    vec3 value;
    mat3 d;
    if (_UseFake) sineNoise(qq, value, d); else gradientNoise(qq, G, value, d);
    float ak = amp * k;
    psi += amp * value;
    for (int c = 0; c < 3; ++c) J[c] += ak * d[c];
  }

  float rho = r.x * r.x + r.z * r.z;
  float R2 = R * R;
  {
    float hs;
    float h = smooth5(r.y - base, hs);
    float Gs = exp(-rho / R2);
    float f = -0.5 * kPlumeSpeed * h * Gs;
    vec3 df = vec3(f * -2.0 * r.x / R2, -0.5 * kPlumeSpeed * hs * Gs, f * -2.0 * r.z / R2);
    addAzimuthal(f, df, r, psi, J);
  }
  for (int j = 0; j < _FieldRings; ++j) {
    float y = _FieldRingY[j];
    float m = _FieldRingAmp[j];
    float e = rho - R2, dy = r.y - y;
    float d2 = e * e / (4.0 * R2) + dy * dy;
    float f = m * exp(-d2 * invFalloff2) / R;
    float s = -f * invFalloff2;
    vec3 df = vec3(s * e * r.x / R2, s * 2.0 * dy, s * e * r.z / R2);
    addAzimuthal(f, df, r, psi, J);
  }
  {
    float t = clamp((top - r.y) / ceilingWidth, -1.0, 1.0);
    float t2 = t * t;
    float c = t * (15.0 - 10.0 * t2 + 3.0 * t2 * t2) / 8.0;
    float dc = -(15.0 / 8.0) * (1.0 - t2) * (1.0 - t2) / ceilingWidth;
    for (int a = 0; a < 3; ++a) {
      J[a] *= c;
      J[a].y += psi[a] * dc;
    }
  }
  vec3 rising = vec3(_RisingForce[0], _RisingForce[1], _RisingForce[2]);
  return _SpeedFactor * (_CurlNoiseIntencity * vec3(J[2].y - J[1].z, J[0].z - J[2].x,
                                                   J[1].x - J[0].y) + rising);
}

// Only the fields the step reads and writes are touched (a whole-record copy costs a software
// rasteriser a gather or scatter per field).
void main() {
  uint i = gl_GlobalInvocationID.x;
  if (_Particles_items[i].isActive == 0) return;
  float dt = _DeltaTime;
  float delay = _Particles_items[i].delay;
  if (delay > 0.0) {
    _Particles_items[i].delay = delay - dt;
    return;
  }
  vec3 p = vec3(_Particles_items[i].px, _Particles_items[i].py, _Particles_items[i].pz);
  vec3 v = flowVelocity(p);
  v = flowVelocity(p + v * (0.5 * dt));

  p += v * dt;
  float time = _Particles_items[i].time + dt;
  float life = _Particles_items[i].liefTime;
  _Particles_items[i].px = p.x; _Particles_items[i].py = p.y; _Particles_items[i].pz = p.z;
  _Particles_items[i].vx = v.x; _Particles_items[i].vy = v.y; _Particles_items[i].vz = v.z;
  _Particles_items[i].time = time;
  _Particles_items[i].scale = 1.0 + time / max(life, 1e-6);
  if (time > life) {
    _Particles_items[i].isActive = 0;
    _DeadList_append(i);
  }
}
#endif
)GLSL";
}

}  // namespace CurlNoiseParticleSystem::kernels
