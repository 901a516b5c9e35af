/*
 * Generates repeatable pseudo-random numbers from a 128-bit state. The seed is spread over the
 * four state words, nextU32 advances them, and every other draw is built on nextU32, so results
 * depend on the seed and on the order of all earlier calls.
 */
#include "engine/core/random.h"

#include <cmath>

namespace engine {

namespace {
uint64_t splitmix64(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
inline uint32_t rotl(uint32_t x, int k) {
  return (x << k) | (x >> (32 - k));
}
}  // namespace

void Random::setSeed(uint64_t seed) {
  uint64_t x = seed;
  uint64_t a = splitmix64(x), b = splitmix64(x);
  s_[0] = uint32_t(a);
  s_[1] = uint32_t(a >> 32);
  s_[2] = uint32_t(b);
  s_[3] = uint32_t(b >> 32);
  // An all-zero state would only ever produce zeros, because the step uses nothing but xors,
  // shifts and rotations.
  if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;
}

// xoshiro128**
uint32_t Random::nextU32() {
  uint32_t result = rotl(s_[1] * 5, 7) * 9;
  uint32_t t = s_[1] << 9;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 11);
  return result;
}

float Random::value() {
  // 2^24 + 1 equally likely steps from 0 to 1 inclusive.
  uint32_t r = nextU32() % ((1u << 24) + 1u);
  // Both r and the divisor fit a float exactly, so r = 2^24 gives exactly 1.
  return float(r) / float(1u << 24);
}

int Random::range(int a, int b) {
  if (a >= b) return a;
  // Widened to 64 bits because the span can exceed int: from -2000000000 to 2000000000 it is
  // 4000000000.
  uint64_t span = uint64_t(int64_t(b) - int64_t(a));
  uint64_t r = ((uint64_t(nextU32()) << 32) | nextU32()) % span;
  return int(int64_t(a) + int64_t(r));
}

float Random::range(float a, float b) {
  return a + (b - a) * value();
}

Vec3 Random::insideUnitSphere() {
  for (;;) {
    // Braces evaluate left to right, which fixes the draw order as x, y, z for replays.
    Vec3 p{range(-1.0f, 1.0f), range(-1.0f, 1.0f), range(-1.0f, 1.0f)};
    if (p.sqrLength() <= 1.0f) return p;
  }
}

Vec3 Random::onUnitSphere() {
  for (;;) {
    Vec3 p = insideUnitSphere();
    float l = p.length();
    // Very short vectors are redrawn, since dividing by a length near zero would lose the
    // direction.
    if (l > 1e-3f) return p / l;
  }
}

Vec2 Random::insideUnitCircle() {
  for (;;) {
    Vec2 p{range(-1.0f, 1.0f), range(-1.0f, 1.0f)};
    if (p.sqrLength() <= 1.0f) return p;
  }
}

Random& random() {
  static Random r;
  return r;
}

}  // namespace engine
