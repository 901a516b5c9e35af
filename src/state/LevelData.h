// The level-unlock record: which levels are open, optional star ratings and the first-run flag.
// It is what the level-unlock file holds (see Nrbf.h for the bytes, LevelFile.h for the file).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace state {

class LevelData {
 public:
  // One flag per level, index 0 = level 1; true = open. Absent (null) only in files written by
  // other programs.
  std::optional<std::vector<bool>> unlock;
  // Star ratings per level. The game never fills them, so it writes them as absent.
  std::optional<std::vector<int32_t>> stars;
  // True until the first-run set-up has run.
  bool isGameStartedFirstTime = true;

  void SetUnlock(std::optional<std::vector<bool>> _unlock) { unlock = std::move(_unlock); }
  std::optional<std::vector<bool>>& GetUnlock() { return unlock; }
  const std::optional<std::vector<bool>>& GetUnlock() const { return unlock; }
  void SetStars(std::optional<std::vector<int32_t>> star) { stars = std::move(star); }
  std::optional<std::vector<int32_t>>& GetStar() { return stars; }
  const std::optional<std::vector<int32_t>>& GetStar() const { return stars; }
  void SetState(bool state) { isGameStartedFirstTime = state; }
  bool GetState() const { return isGameStartedFirstTime; }

  bool operator==(const LevelData&) const = default;
};

}  // namespace state
