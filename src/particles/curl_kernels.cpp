// The CPU bodies of the particle kernels (the GLSL ones are in curl_kernels_glsl.cpp).
#include "particles/curl_kernels.h"

#include <bit>
#include <cstring>
#include <mutex>

#include "engine/gpu/compute_shader.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"  // see engine/gpu/lanes.h
#endif

namespace CurlNoiseParticleSystem::kernels {

using engine::gpu::BufferView;
using engine::gpu::KernelContext;
using engine::gpu::kLaneCount;
using engine::gpu::Lanes;
using engine::gpu::propertyToId;

namespace {

// Runs the curl-noise particle kernels on the CPU: each takes a range of thread groups, looks up
// its buffers and returns quietly if one is missing. Free particle slots travel as indices: Init
// and Stop append them to the dead list, Emit consumes them from the pool and fills the records,
// and the main step appends the ones that die. The main step turns the properties into field
// parameters, then moves whole lanes of particles through the velocity field. Init has to come
// first, since it appends every index without looking at the record, so running it again on a list
// that was not emptied adds each index twice.
void initKernel(const KernelContext& c, uint32_t first, uint32_t end) {
  BufferView ps = c.buffer(ids().particles), dead = c.buffer(ids().deadList);
  if (!ps || !dead) return;
  auto* p = ps.as<Particle>();
  // Groups become thread indices here: first 1 and end 3 cover particles 8 to 23. The test against
  // the count cuts off a last group that is only partly backed by particles.
  for (uint32_t i = first * kGroupSize; i < end * kGroupSize && i < ps.count; ++i) {
    p[i].active = 0;
    dead.append(i);
  }
}

// Frees only the particles that are active. An inactive one has already given its index back, and
// appending it again would let two emissions claim the same slot.
void stopKernel(const KernelContext& c, uint32_t first, uint32_t end) {
  BufferView ps = c.buffer(ids().particles), dead = c.buffer(ids().deadList);
  if (!ps || !dead) return;
  auto* p = ps.as<Particle>();
  for (uint32_t i = first * kGroupSize; i < end * kGroupSize && i < ps.count; ++i)
    if (p[i].active) {
      p[i].active = 0;
      dead.append(i);
    }
}

// Here a thread stands for one particle to be born, not for a slot; the slot comes from the pool.
// The record's id is left as it was, and every other field shown here is overwritten, so nothing
// of the slot's former life carries over.
void emitKernel(const KernelContext& c, uint32_t first, uint32_t end) {
  const Ids& id = ids();
  BufferView ps = c.buffer(id.particles), pool = c.buffer(id.pool);
  if (!ps || !pool) return;
  auto* p = ps.as<Particle>();
  engine::Vec4 pos = c.getVector(id.position), col = c.getVector(id.color);
  float lo = c.getFloat(id.minLife), hi = c.getFloat(id.maxLife),
        range = c.getFloat(id.randomRange);
  // The seed mixes the bit patterns of position and time, so emissions from another place or
  // moment scatter differently, while the same inputs repeat the same cloud. The GLSL kernel
  // builds it by the same expression, and both must change together to keep matching.
  uint32_t seed =
      hash(std::bit_cast<uint32_t>(pos.x) ^ hash(std::bit_cast<uint32_t>(pos.y)) ^
           hash(std::bit_cast<uint32_t>(pos.z) + std::bit_cast<uint32_t>(c.getFloat(id.time))));
  for (uint32_t t = first * kGroupSize; t < end * kGroupSize; ++t) {
    uint32_t index;
    // A failed consume, or an index beyond the particle buffer, just drops this one birth; the
    // remaining threads still try.
    if (!pool.consume(index) || index >= ps.count) continue;
    // The hashes are chained so each quantity gets its own number: h picks the lifetime, h1 to h3
    // the offsets along x, y and z.
    uint32_t h = hash(t ^ seed);
    uint32_t h1 = hash(h), h2 = hash(h1), h3 = hash(h2);
    Particle& q = p[index];
    q.active = 1;
    // unitFloat lies in [0, 1), so the offset runs from -range up to range: 0.75 with a range of 2
    // gives +1. The axes are independent, which makes the cloud a cube rather than a ball.
    q.position = {pos.x + (unitFloat(h1) * 2 - 1) * range, pos.y + (unitFloat(h2) * 2 - 1) * range,
                  pos.z + (unitFloat(h3) * 2 - 1) * range};
    q.velocity = {};
    q.color = {col.x, col.y, col.z};
    q.scale = c.getFloat(id.scale);
    q.baseScale = c.getFloat(id.baseScale);
    q.time = 0;
    // Interpolates between the two limits: with 2 and 6, a random value of 0.25 gives a lifetime
    // of 3.
    q.liefTime = lo + (hi - lo) * unitFloat(h);
    q.delay = c.getFloat(id.delay);
  }
}

// Gathers the properties and derives the field from them. Both prepareMain and mainKernel go
// through here, which keeps the uniforms of the GL kernel and the CPU step on the same derivation.
field::Params paramsOf(const KernelContext& c) {
  const Ids& id = ids();
  field::Inputs in;
  in.octaves = c.getInt(id.octaves, 1);
  in.frequency = c.getFloat(id.frequency, 1);
  auto copy3 = [](std::span<const float> from, float* to) {
    // A property array shorter than three is padded with zeros, and extra elements are ignored, so
    // the read never runs past the span.
    for (size_t i = 0; i < 3; ++i) to[i] = i < from.size() ? from[i] : 0.0f;
  };
  copy3(c.getFloats(id.noiseScales), in.noiseScales);
  copy3(c.getFloats(id.noiseGain), in.noiseGain);
  copy3(c.getFloats(id.risingForce), in.risingForce);
  copy3(c.getFloats(id.origin), in.origin);
  in.useFake = c.getBool(id.useFake);
  in.time = c.getFloat(id.time);
  in.plumeBase = c.getFloat(id.plumeBase);
  in.plumeHeight = c.getFloat(id.plumeHeight);
  in.plumeCeiling = c.getFloat(id.plumeCeiling);
  in.ringRadius = c.getFloat(id.ringRadius);
  in.ringMagnitude = c.getFloat(id.ringMagnitude);
  in.ringFalloff = c.getFloat(id.ringFalloff);
  in.ringSpeed = c.getFloat(id.ringSpeed);
  in.ringPerSecond = c.getFloat(id.ringPerSecond);
  in.intensity = c.getFloat(id.intensity);
  in.speedFactor = c.getFloat(id.speed);
  return field::derive(in);
}

// What every invocation of a step shares, set once a dispatch for the GL kernel.
void prepareMain(engine::gpu::ComputeShader& cs) {
  const Ids& id = ids();
  KernelContext c;
  // Only the property values are filled in, so paramsOf may read properties here but must not come
  // to depend on a buffer.
  c.values = &cs.values();
  const field::Params p = paramsOf(c);
  cs.setFloats(id.fieldK, std::span<const float>(p.k, size_t(p.octaves)));
  cs.setFloats(id.fieldAmp, std::span<const float>(p.amp, size_t(p.octaves)));
  // Just the live rings are uploaded. Entries after them may be left from an earlier dispatch,
  // which does no harm because the shader's loop stops at the ring count set below.
  cs.setFloats(id.fieldRingY, std::span<const float>(p.ringY, size_t(p.rings)));
  cs.setFloats(id.fieldRingAmp, std::span<const float>(p.ringAmp, size_t(p.rings)));
  cs.setInt(id.fieldRings, p.rings);
}

// Adapts the plain function pointer of the step to a buffer append. The user pointer must be a
// BufferView that outlives the step; mainKernel passes its local one, which lasts until stepLanes
// returns.
void appendDeath(void* user, uint32_t index) {
  static_cast<const BufferView*>(user)->append(index);
}

void mainKernel(const KernelContext& c, uint32_t first, uint32_t end) {
  const Ids& id = ids();
  BufferView ps = c.buffer(id.particles), dead = c.buffer(id.deadList), grid = c.buffer(id.table);
  // The noise looks up a 512-entry permutation table (the GLSL twin masks its indices with 511),
  // so a smaller buffer stops the step before any lookup.
  if (!ps || !dead || !grid || grid.count < 512) return;
  field::Params params = paramsOf(c);
  // The lanes load whole blocks of particles, so the end is rounded down to a full group: with 20
  // particles it is at most 16.
  uint32_t last = std::min(end * kGroupSize, ps.count / kGroupSize * kGroupSize);
  stepLanes(params, grid.as<int32_t>(), c.getFloat(id.deltaTime), ps.as<Particle>(),
            first * kGroupSize, last, appendDeath, &dead);
}

// The part of a step after the velocity: move, age, grow, die.
inline void advance(Particle& q, const float v[3], float dt, uint32_t index, DeathFn onDeath,
                    void* user) {
  q.position = {q.position.x + v[0] * dt, q.position.y + v[1] * dt, q.position.z + v[2] * dt};
  q.velocity = {v[0], v[1], v[2]};
  q.time += dt;
  // The scale follows age alone: 0.5 into a lifetime of 2 gives 1.25. This replaces the scale Emit
  // wrote as soon as the particle first moves. The lower bound avoids dividing by a zero lifetime.
  q.scale = 1.0f + q.time / std::max(q.liefTime, 1e-6f);
  // The particle is still moved in the step it dies in. Clearing the flag along with the append
  // makes each death return its index once, because later steps and Stop skip inactive records.
  if (q.time > q.liefTime) {
    q.active = 0;
    onDeath(user, index);
  }
}

// The velocity of a step: the field's at the midpoint of the step (second order; a first-order
// step would let volumes drift by dt^2 |grad v|^2 a step in this fairly rough flow).
template <typename T>
inline void midpoint(const field::Params& p, const int32_t* table, const T pos[3], float dt,
                     T v[3]) {
  T half = engine::gpu::splat<T>(0.5f * dt);
  field::velocity(p, table, pos, v);
  // The first velocity serves only to find the point half a step ahead; the second call then
  // overwrites v with the velocity there. T is either float or Lanes, so both steppers share this
  // formula.
  T mid[3] = {pos[0] + v[0] * half, pos[1] + v[1] * half, pos[2] + v[2] * half};
  field::velocity(p, table, mid, v);
}

// Whether a particle moves this step; a delayed one counts its delay down instead.
inline bool moves(Particle& q, float dt) {
  if (!q.active) return false;
  // The step that uses up the delay still does not move the particle, and the overshoot is not
  // carried over: a delay of 0.05 with dt 0.02 holds it for three steps. Age does not advance
  // meanwhile. As this changes the record, call it once per particle and step.
  if (q.delay > 0) {
    q.delay -= dt;
    return false;
  }
  return true;
}

}  // namespace

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// GCC builds two versions of the function and picks one by the processor when the program loads.
// Flatten inlines the calls inside, so the field code too is compiled for the wider instruction
// set.
__attribute__((target_clones("arch=x86-64-v3", "default"), flatten))
#endif
void stepLanes(const field::Params& p, const int32_t* table, float dt, Particle* particles,
               uint32_t first, uint32_t end, DeathFn onDeath, void* user) {
  // Handles only full lane blocks; a remainder shorter than a block is left untouched, so callers
  // pass whole groups.
  for (uint32_t g = first; g + kLaneCount <= end; g += kLaneCount) {
    bool any = false;
    bool move[kLaneCount];
    // The |= does not short-circuit, so moves runs for every lane and each delay counts down even
    // after a moving particle was found.
    for (int l = 0; l < kLaneCount; ++l) any |= move[l] = moves(particles[g + uint32_t(l)], dt);
    if (!any) continue;
    Lanes pos[3], v[3];
    for (int l = 0; l < kLaneCount; ++l) {
      const Particle& q = particles[g + uint32_t(l)];
      pos[0][l] = q.position.x;
      pos[1][l] = q.position.y;
      pos[2][l] = q.position.z;
    }
    // The field is evaluated for all lanes, resting ones included; their results are thrown away
    // by the move test below, which leaves their records unchanged.
    midpoint(p, table, pos, dt, v);
    for (int l = 0; l < kLaneCount; ++l)
      if (move[l]) {
        float vl[3] = {v[0][l], v[1][l], v[2][l]};
        advance(particles[g + uint32_t(l)], vl, dt, g + uint32_t(l), onDeath, user);
      }
  }
}

// Shares moves, midpoint and advance with the lane version, so a change to the rules of a step
// reaches both. Going one by one, it accepts a range of any length.
void stepScalar(const field::Params& p, const int32_t* table, float dt, Particle* particles,
                uint32_t first, uint32_t end, DeathFn onDeath, void* user) {
  for (uint32_t i = first; i < end; ++i) {
    Particle& q = particles[i];
    if (!moves(q, dt)) continue;
    float pos[3] = {q.position.x, q.position.y, q.position.z}, v[3];
    midpoint(p, table, pos, dt, v);
    advance(q, v, dt, i, onDeath, user);
  }
}

// The ids are looked up on the first call, and the language makes that initialisation thread-safe.
// The reference stays valid afterwards, so kernels may hold on to it.
const Ids& ids() {
  static const Ids i;
  return i;
}

void registerProgram() {
  static std::once_flag once;
  // Threads calling at the same time wait here until the registration has finished, so none
  // returns before the program is registered.
  std::call_once(once, [] {
    engine::gpu::ComputeProgram prog;
    prog.name = kProgramName;
    prog.glsl = glslSource();
    std::array<uint32_t, 3> size{kGroupSize, 1, 1};
    // The names correspond to the KERNEL_ macros that select a main in the GLSL source, so rename
    // them in both places. The size must stay kGroupSize, by which the CPU bodies turn groups into
    // thread indices. Only the main kernel has a prepare step.
    prog.kernels = {{"Init", size, initKernel},
                    {"Stop", size, stopKernel},
                    {"Emit", size, emitKernel},
                    {"CurlNoiseMain", size, mainKernel, prepareMain}};
    engine::gpu::registerProgram(std::move(prog));
  });
}

}  // namespace CurlNoiseParticleSystem::kernels
