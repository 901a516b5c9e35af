/*
 * Spreads one 32-bit seed over four state words; each draw moves them down one place and scales
 * the newest to a float.
 */
#include "spawner/Xorshift.h"

Xorshift::Xorshift(uint32_t seed) {
  uint32_t s = seed;
  for (uint32_t i = 0; i < 4; ++i) {
    s = 1812433253u * (s ^ (s >> 30)) + i + 1;
    _vec[i] = s;
  }
}

float Xorshift::Random() {
  const uint32_t x = _vec[0];
  const uint32_t t = x ^ (x << 11);
  _vec[0] = _vec[1];
  _vec[1] = _vec[2];
  _vec[2] = _vec[3];
  const uint32_t w = _vec[3];
  _vec[3] = w ^ (w >> 19) ^ t ^ (t >> 8);
  return static_cast<float>(_vec[3]) * 0x1p-32f;
}
