// Sections: LevelProgress (file, opening levels, set-up); LevelManager.
#include "frontend/LevelManager.h"

#include <algorithm>

#include "ads/AdvixManager.h"
#include "engine/core/log.h"
#include "state/LevelFile.h"

namespace Game {

namespace {
constexpr const char* kLevelCompleteKey = "LevelComplete";

state::LevelFile levelFile() {
  return state::LevelFile(engine::app().persistentDataPath());
}

// 1 + the highest open index, or `current` when no level is open.
int highestOpenLevel(const std::vector<bool>& unlock, int current) {
  for (size_t i = unlock.size(); i-- > 0;)
    if (unlock[i]) return int(i) + 1;
  return current;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// LevelProgress
// ---------------------------------------------------------------------------------------------
LevelProgress& LevelProgress::shared() {
  static LevelProgress progress;
  return progress;
}

void LevelProgress::forget() {
  *this = LevelProgress();
  LevelManager::curLevel = 0;
}

bool LevelProgress::load() {
  state::LevelFile::Loaded loaded = levelFile().load();
  if (!loaded.data) return false;
  state::LevelData record = std::move(*loaded.data);
  std::vector<bool> list = record.unlock.value_or(std::vector<bool>());
  if (!record.unlock) engine::log::warn("Level file: the record has no level list");
  if (list.size() < size_t(std::max(totalLevel, 0))) {
    engine::log::info("Level file: {} levels listed, {} in the game; the others start locked",
                      list.size(), totalLevel);
    list.resize(size_t(totalLevel), false);
  }
  if (!list.empty() && std::find(list.begin(), list.end(), true) == list.end()) {
    engine::log::warn("Level file: no level is open; level 1 opened");
    list[0] = true;
  }
  record.unlock = list;
  data = std::move(record);
  unlock = std::move(list);
  return true;
}

void LevelProgress::LoadFile() {
  load();
}

void LevelProgress::SaveFile() {
  data = state::LevelData();
  data.unlock = unlock;
  data.isGameStartedFirstTime = IsGameStartedFirstTime;
  levelFile().save(data);
}

int LevelProgress::storedIndex(const char* operation) const {
  int a = engine::store().getInt(kLevelCompleteKey);
  if (a < 0 || size_t(a) >= unlock.size()) {
    engine::log::warn("{}: \"{}\" is {}, not a level index (0 to {}); no level opened", operation,
                      kLevelCompleteKey, a, int(unlock.size()) - 1);
    return -1;
  }
  return a;
}

void LevelProgress::UnlockLevel() {
  engine::log::info("{}", totalLevel);
  if (LevelManager::curLevel >= totalLevel) return;
  engine::log::info("Level completed: {}", engine::store().getInt(kLevelCompleteKey));
  int a = storedIndex("UnlockLevel");
  if (a < 0) return;
  unlock[size_t(a)] = true;
  engine::store().setInt(kLevelCompleteKey, a + 1);
  SaveFile();
}

void LevelProgress::LevelCompleted() {
  UnlockLevel();
  engine::scenes().load(engine::scenes().activeSceneName());
}

void LevelProgress::Completed() {
  if (!loaded_) {
    engine::log::warn("Completed: the level progress was never set up; nothing recorded");
    return;
  }
  if (LevelManager::curLevel >= totalLevel) return;
  LevelManager::curLevel = highestOpenLevel(unlock, LevelManager::curLevel);
  int a = storedIndex("Completed");
  if (a < 0) return;
  unlock[size_t(a)] = true;
  AdvixManager::Instance()->LogEvent("LevelCompleted:" + std::to_string(a));
  SaveFile();
}

void LevelProgress::InitLevel(int levelCount) {
  totalLevel = std::max(levelCount, 0);
  bool read = load();
  IsGameStartedFirstTime = read ? data.isGameStartedFirstTime : true;
  if (IsGameStartedFirstTime) {
    IsGameStartedFirstTime = false;
    unlock.assign(size_t(totalLevel), false);
    if (!unlock.empty()) unlock[0] = true;
    SaveFile();
    LoadFile();
  }
  LevelManager::curLevel = highestOpenLevel(unlock, LevelManager::curLevel);
  loaded_ = true;
}

void LevelProgress::EnsureLoaded(int levelCount) {
  if (!loaded_) InitLevel(levelCount);
}

// ---------------------------------------------------------------------------------------------
// LevelManager
// ---------------------------------------------------------------------------------------------
LevelManager::Handle LevelManager::ins;
int LevelManager::curLevel = 0;

LevelManager::LevelManager()
    : totalLevel(LevelProgress::shared().totalLevel),
      unlock(LevelProgress::shared().unlock),
      data(LevelProgress::shared().data),
      IsGameStartedFirstTime(LevelProgress::shared().IsGameStartedFirstTime) {}

void LevelManager::onCreate() {
  ins.screen_ = this;
  totalLevel = int(level.size());
  InitLevel();
}

void LevelManager::InitLevel() {
  ins->InitLevel(int(level.size()));
}

std::string LevelManager::summary() const {
  return "levels=" + std::to_string(totalLevel) +
         " open=" + std::to_string(std::count(unlock.begin(), unlock.end(), true)) +
         " curLevel=" + std::to_string(curLevel);
}

const engine::OperationTable* LevelManager::operations() const {
  static const auto table = engine::OperationTable::of<LevelManager>({
      {"LoadFile", &LevelManager::LoadFile},
      {"SaveFile", &LevelManager::SaveFile},
      {"UnlockLevel", &LevelManager::UnlockLevel},
      {"LevelCompleted", &LevelManager::LevelCompleted},
      {"Completed", &LevelManager::Completed},
  });
  return &table;
}

}  // namespace Game
