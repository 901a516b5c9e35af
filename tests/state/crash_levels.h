// The level list the crash test's child saves as its n-th level-file save (shared by the child
// and the checking parent): n levels whose flags alternate along the list and flip from one
// save to the next, and a first-run flag that alternates too. A file mixed from two saves, or
// cut short, does not match any of them.
#pragma once

#include <vector>

#include "state/LevelData.h"

namespace dhtest {

inline state::LevelData crashLevels(int n) {
  state::LevelData d;
  std::vector<bool> unlock(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) unlock[size_t(i)] = (i + n) % 2 == 0;
  d.unlock = std::move(unlock);
  d.isGameStartedFirstTime = n % 2 == 0;
  return d;
}

}  // namespace dhtest
