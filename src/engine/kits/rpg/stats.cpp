/*
 * Decides by tag who can hurt whom and sums stat records field by field. Sums are formed in 64
 * bits and clamped, so 2147483647 + 1 stays 2147483647.
 */
#include "engine/kits/rpg/stats.h"

namespace engine::rpg {

bool hurts(std::string_view shooterTag, std::string_view targetTag) {
  // The rule is one-way: enemies hurt allies, but a shooter tagged kAllyTag falls through to
  // false.
  if (shooterTag == kPlayerTag) return targetTag == kEnemyTag;
  if (shooterTag == kEnemyTag) return targetTag == kPlayerTag || targetTag == kAllyTag;
  return false;
}

StatusParam add(const StatusParam& a, const StatusParam& b) {
  auto s = [](int32_t x, int32_t y) { return clampInt(int64_t(x) + int64_t(y)); };
  return {s(a.atk, b.atk),
          s(a.def, b.def),
          s(a.matk, b.matk),
          s(a.mdef, b.mdef),
          s(a.maxHealth, b.maxHealth),
          s(a.maxMana, b.maxMana)};
}

Resist add(const Resist& a, const Resist& b) {
  auto s = [](int32_t x, int32_t y) { return clampInt(int64_t(x) + int64_t(y)); };
  return {s(a.poisonResist, b.poisonResist), s(a.silenceResist, b.silenceResist),
          s(a.webResist, b.webResist), s(a.stunResist, b.stunResist)};
}

}  // namespace engine::rpg
