// Numbers of the action-RPG kit: the tags that decide who hurts whom, the stat records a
// character status holds, and integer arithmetic that cannot overflow.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

namespace engine::rpg {

inline constexpr std::string_view kPlayerTag = "Player", kEnemyTag = "Enemy", kAllyTag = "Ally",
                                  kWallTag = "Wall";

// Whether a projectile fired by a shooter tagged `shooterTag` hurts an object tagged
// `targetTag`: "Player" hurts "Enemy"; "Enemy" hurts "Player" and "Ally"; nothing else hurts.
bool hurts(std::string_view shooterTag, std::string_view targetTag);

// Held to the 32-bit range: stats are added, multiplied and divided in 64 bits, then clamped.
inline int32_t clampInt(int64_t v) {
  constexpr int64_t lo = std::numeric_limits<int32_t>::min(),
                    hi = std::numeric_limits<int32_t>::max();
  return int32_t(v < lo ? lo : (v > hi ? hi : v));
}
// a * b / d in 64 bits, truncated toward zero and clamped; d == 0 gives 0.
inline int32_t mulDiv(int64_t a, int64_t b, int64_t d) {
  if (d == 0) return 0;
  const long double exact = static_cast<long double>(a) * static_cast<long double>(b);
  if (exact > static_cast<long double>(std::numeric_limits<int64_t>::max()) ||
      exact < static_cast<long double>(std::numeric_limits<int64_t>::min()))
    return exact / static_cast<long double>(d) > 0 ? std::numeric_limits<int32_t>::max()
                                                   : std::numeric_limits<int32_t>::min();
  return clampInt(a * b / d);
}

// Status-effect resistances [percent].
struct Resist {
  int32_t poisonResist = 0;
  int32_t silenceResist = 0;
  int32_t webResist = 0;
  int32_t stunResist = 0;
};

// The six base stats.
struct StatusParam {
  int32_t atk = 5;
  int32_t def = 5;
  int32_t matk = 5;
  int32_t mdef = 5;
  int32_t maxHealth = 100;
  int32_t maxMana = 100;
};

// Extra status values.
struct HiddenStat {
  bool doubleJump = false;
  int32_t drainTouch = 0;
  int32_t autoGuard = 0;
  int32_t mpReduce = 0;
};

// Field-wise sum, clamped.
StatusParam add(const StatusParam& a, const StatusParam& b);
Resist add(const Resist& a, const Resist& b);

}  // namespace engine::rpg
