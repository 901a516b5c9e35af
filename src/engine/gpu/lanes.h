// SIMD lanes for CPU kernels: eight 32-bit lanes in the compiler's vector extensions (GCC and
// Clang), so one kernel body can be written once as a template over a number type and run on
// float, double (tests) or Lanes (eight threads of a group at once). The helpers below have
// the same meaning for all three; masks are bool for scalars and all-ones lanes for Lanes.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

// Eight-lane values pass in AVX registers only where AVX is on (the x86-64-v3 clone of a
// kernel); these inline helpers never cross a compiled boundary, so the ABI note is moot.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace engine::gpu {

inline constexpr int kLaneCount = 8;
typedef float Lanes __attribute__((vector_size(32)));
typedef int32_t IntLanes __attribute__((vector_size(32)));

// The integer and mask types that go with a number type.
template <typename T>
struct LaneTraits {
  using Int = int32_t;
  using Mask = bool;
};
template <>
struct LaneTraits<Lanes> {
  using Int = IntLanes;
  using Mask = IntLanes;
};

template <typename T>
inline T splat(float v) {
  if constexpr (std::is_same_v<T, Lanes>)
    return Lanes{} + v;
  else
    return T(v);
}
template <typename I>
inline I splatInt(int32_t v) {
  if constexpr (std::is_same_v<I, IntLanes>)
    return IntLanes{} + v;
  else
    return v;
}

inline float lfloor(float v) {
  return std::floor(v);
}
inline double lfloor(double v) {
  return std::floor(v);
}
inline Lanes lfloor(Lanes v) {
  Lanes t = __builtin_convertvector(__builtin_convertvector(v, IntLanes), Lanes);
  IntLanes over = t > v;  // truncation went up (negative non-integers)
  return t - __builtin_convertvector(-over, Lanes);
}

inline int32_t toInt(float v) {
  return int32_t(v);
}
inline int32_t toInt(double v) {
  return int32_t(v);
}
inline IntLanes toInt(Lanes v) {
  return __builtin_convertvector(v, IntLanes);
}

template <typename T>
inline T fromInt(typename LaneTraits<T>::Int v) {
  if constexpr (std::is_same_v<T, Lanes>)
    return __builtin_convertvector(v, Lanes);
  else
    return T(v);
}

inline bool less(float a, float b) {
  return a < b;
}
inline bool less(double a, double b) {
  return a < b;
}
inline IntLanes less(Lanes a, Lanes b) {
  return a < b;
}

inline float select(bool m, float a, float b) {
  return m ? a : b;
}
inline double select(bool m, double a, double b) {
  return m ? a : b;
}
inline Lanes select(IntLanes m, Lanes a, Lanes b) {
  return std::bit_cast<Lanes>((m & std::bit_cast<IntLanes>(a)) | (~m & std::bit_cast<IntLanes>(b)));
}

inline float lmin(float a, float b) {
  return a < b ? a : b;
}
inline double lmin(double a, double b) {
  return a < b ? a : b;
}
inline Lanes lmin(Lanes a, Lanes b) {
  return select(a < b, a, b);
}
inline float lmax(float a, float b) {
  return a > b ? a : b;
}
inline double lmax(double a, double b) {
  return a > b ? a : b;
}
inline Lanes lmax(Lanes a, Lanes b) {
  return select(a > b, a, b);
}

// table[index] per lane (the caller keeps indices in range).
inline int32_t gather(const int32_t* table, int32_t i) {
  return table[i];
}
inline IntLanes gather(const int32_t* table, IntLanes i) {
  IntLanes r;
  for (int l = 0; l < kLaneCount; ++l) r[l] = table[i[l]];
  return r;
}

// e^x, to about 2 ulp over [-87, 88] for Lanes and float (a polynomial after splitting off the
// power of two); std::exp for double.
inline double lexp(double v) {
  return std::exp(v);
}
template <typename T>
inline T lexp(T v) {
  using I = typename LaneTraits<T>::Int;
  v = lmax(lmin(v, splat<T>(88.0f)), splat<T>(-87.0f));
  T t = v * splat<T>(1.44269504f);
  T n = lfloor(t + splat<T>(0.5f));
  T f = (v - n * splat<T>(0.693145751953125f)) - n * splat<T>(1.428606765330187e-06f);
  T p = splat<T>(1.9875691500e-4f);
  p = p * f + splat<T>(1.3981999507e-3f);
  p = p * f + splat<T>(8.3334519073e-3f);
  p = p * f + splat<T>(4.1665795894e-2f);
  p = p * f + splat<T>(1.6666665459e-1f);
  p = p * f + splat<T>(5.0000001201e-1f);
  p = p * f * f + f + splat<T>(1.0f);
  I bits = (toInt(n) + splatInt<I>(127)) << 23;
  if constexpr (std::is_same_v<T, Lanes>)
    return p * std::bit_cast<Lanes>(bits);
  else
    return p * std::bit_cast<float>(bits);
}

// sin and cos of x together, to about 1e-7 absolute for |x| < 1e4 (reduced by multiples of
// pi/2); std::sin and std::cos for double.
inline void lsincos(double v, double& s, double& c) {
  s = std::sin(v);
  c = std::cos(v);
}
template <typename T>
inline void lsincos(T v, T& s, T& c) {
  using I = typename LaneTraits<T>::Int;
  T q = lfloor(v * splat<T>(0.636619772f) + splat<T>(0.5f));
  T r = (v - q * splat<T>(1.5703125f)) - q * splat<T>(4.837512969970703e-4f);
  r = r - q * splat<T>(7.549789948768648e-8f);
  T r2 = r * r;
  T ps = r + r * r2 *
                 (splat<T>(-1.6666654611e-1f) +
                  r2 * (splat<T>(8.3321608736e-3f) + r2 * splat<T>(-1.9515295891e-4f)));
  T pc = splat<T>(1.0f) - splat<T>(0.5f) * r2 +
         r2 * r2 *
             (splat<T>(4.166664568298827e-2f) +
              r2 * (splat<T>(-1.388731625493765e-3f) + r2 * splat<T>(2.443315711809948e-5f)));
  I k = toInt(q) & splatInt<I>(3);
  // quadrant k: (sin, cos) = (ps, pc), (pc, -ps), (-ps, -pc), (-pc, ps)
  auto odd = (k & splatInt<I>(1)) != splatInt<I>(0);
  auto sneg = (k & splatInt<I>(2)) != splatInt<I>(0);
  auto cneg = ((k + splatInt<I>(1)) & splatInt<I>(2)) != splatInt<I>(0);
  T s0 = select(odd, pc, ps), c0 = select(odd, ps, pc);
  s = select(sneg, -s0, s0);
  c = select(cneg, -c0, c0);
}

}  // namespace engine::gpu

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
