// Xorshift: a seeded xorshift-128 source of floats in [0, 1], used to build noise grids.
#pragma once

#include <array>
#include <cstdint>

class Xorshift {
 public:
  // State words from the seed: s = 1812433253 * (s ^ (s >> 30)) + i + 1 for word i = 0..3.
  explicit Xorshift(uint32_t seed);
  // The next value: the new w converted to float (rounded to nearest) times 2^-32. A w of
  // 2^32 - 128 or more rounds up to 2^32, so 1.0 itself can come out.
  float Random();

  std::array<uint32_t, 4> _vec;  // x, y, z, w
};
