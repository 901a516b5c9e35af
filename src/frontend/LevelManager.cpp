// Sections: LevelProgress (file, opening levels, set-up); LevelManager.
#include "frontend/LevelManager.h"

#include <algorithm>

#include "ads/AdvixManager.h"
#include "ads/RewardScripts.h"
#include "engine/core/log.h"
#include "frontend/Common.h"
#include "state/GlobalValue.h"
#include "state/LevelFile.h"

namespace Game {

namespace {
// The value under this key is a 0-based index of the level to open next, not the number of a
// finished level: 3 opens level 4.
constexpr const char* kLevelCompleteKey = "LevelComplete";

state::LevelFile levelFile() {
  return state::LevelFile(engine::app().persistentDataPath());
}

// 1 + the highest open index among the first `levels` flags (a longer list's others are not
// levels of this game), or `current` when none of them is open.
int highestOpenLevel(const std::vector<bool>& unlock, int levels, int current) {
  // Searches from the top, so locked gaps lower down don't matter: with flags open, open, locked
  // the answer is 2. A negative count is raised to 0 before the cast, which would otherwise turn
  // it into a huge size.
  for (size_t i = std::min(unlock.size(), size_t(std::max(levels, 0))); i-- > 0;)
    if (unlock[i]) return int(i) + 1;
  return current;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// LevelProgress
// ---------------------------------------------------------------------------------------------
LevelProgress& LevelProgress::shared() {
  // Lives for the whole run, so progress survives the level screen being destroyed and made again.
  static LevelProgress progress;
  return progress;
}

void LevelProgress::forget() {
  *this = LevelProgress();
  // curLevel is a static of LevelManager, not part of this object, so the assignment above doesn't
  // reach it.
  LevelManager::curLevel = 0;
}

// Returns false before changing any field when there is no usable record. Otherwise it repairs the
// list and stores it in both data and unlock. IsGameStartedFirstTime is left to InitLevel.
bool LevelProgress::load() {
  state::LevelFile::Loaded loaded = levelFile().load();
  if (!loaded.data) return false;
  state::LevelData record = std::move(*loaded.data);
  std::vector<bool> list = record.unlock.value_or(std::vector<bool>());
  if (!record.unlock) engine::log::warn("Level file: the record has no level list");
  // A file from a game with fewer levels is padded with locked ones: 5 listed and 8 in the game
  // leaves levels 6 to 8 locked. A longer list is not cut, so SaveFile writes the extra flags
  // back.
  if (list.size() < size_t(std::max(totalLevel, 0))) {
    engine::log::info("Level file: {} levels listed, {} in the game; the others start locked",
                      list.size(), totalLevel);
    list.resize(size_t(totalLevel), false);
  }
  if (list.size() > size_t(std::max(totalLevel, 0)))
    engine::log::info("Level file: {} levels listed, {} in the game; the others are kept unused",
                      list.size(), totalLevel);
  if (!list.empty() && !list[0]) {
    engine::log::warn("Level file: level 1 is locked in the file; it is always open");
    list[0] = true;
  }
  // Copied here and moved only two lines below; moving first would leave the record with an
  // emptied list.
  record.unlock = list;
  data = std::move(record);
  unlock = std::move(list);
  return true;
}

void LevelProgress::LoadFile() {
  load();
}

bool LevelProgress::SaveFile() {
  // Starts from an empty record and fills it from the live fields, so changes to unlock reach the
  // file without data being updated first.
  data = state::LevelData();
  data.unlock = unlock;
  data.isGameStartedFirstTime = IsGameStartedFirstTime;
  return levelFile().save(data);
}

// Returns the stored index only when it fits the unlock list, otherwise -1 after a warning, so
// callers can index with any result that isn't negative.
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
  // Opens the level and moves the key on by one, so repeated calls open successive levels: with 3
  // stored, this call opens level 4 and the next opens level 5. Completed leaves the key as it is.
  unlock[size_t(a)] = true;
  engine::store().setInt(kLevelCompleteKey, a + 1);
  SaveFile();
}

void LevelProgress::LevelCompleted() {
  UnlockLevel();
  // Reloads the current scene so that its buttons are built again from the new flags.
  engine::scenes().load(engine::scenes().activeSceneName());
}

void LevelProgress::Completed() {
  // Before set-up the flags don't come from the file, and saving them would overwrite the player's
  // real progress.
  if (!loaded_) {
    engine::log::warn("Completed: the level progress was never set up; nothing recorded");
    return;
  }
  if (LevelManager::curLevel >= totalLevel) return;
  LevelManager::curLevel = highestOpenLevel(unlock, totalLevel, LevelManager::curLevel);
  int a = storedIndex("Completed");
  if (a < 0) return;
  unlock[size_t(a)] = true;
  AdvixManager::Instance()->LogEvent("LevelCompleted:" + std::to_string(a));
  // The pending mark goes only after a successful save. If the save fails it stays, and
  // finishPendingOpen opens the level at the next set-up.
  if (SaveFile() && engine::store().hasKey(StoreKeys::kPendingLevelOpen))
    engine::store().deleteKey(StoreKeys::kPendingLevelOpen);
}

// Tells which index Completed would open, or -1 for none, under the same conditions but without a
// warning or a change to curLevel or the flags.
int LevelProgress::CompletionTarget() const {
  if (!loaded_ || LevelManager::curLevel >= totalLevel) return -1;
  int a = engine::store().getInt(kLevelCompleteKey);
  return a >= 0 && size_t(a) < unlock.size() ? a : -1;
}

void LevelProgress::finishPendingOpen() {
  engine::KeyValueStore& store = engine::store();
  if (!store.hasKey(StoreKeys::kPendingLevelOpen)) return;
  const int a = store.getInt(StoreKeys::kPendingLevelOpen, -1);
  // A value that can never become valid is dropped, or the warning would return at every start.
  if (a < 0 || size_t(a) >= unlock.size()) {
    engine::log::warn("Level file: \"{}\" is {}, not a level index; dropped",
                      StoreKeys::kPendingLevelOpen, a);
    store.deleteKey(StoreKeys::kPendingLevelOpen);
    return;
  }
  // When the level is already open, the save had gone through and only the mark is left to delete.
  if (!unlock[size_t(a)]) {
    engine::log::warn("Level file: finishing a completion cut short: level {} opened", a + 1);
    unlock[size_t(a)] = true;
    if (!SaveFile()) return;  // tried again at the next start
  }
  store.deleteKey(StoreKeys::kPendingLevelOpen);
}

void LevelProgress::InitLevel(int levelCount) {
  totalLevel = std::max(levelCount, 0);
  bool read = load();
  // A missing or unreadable file counts as a first start.
  IsGameStartedFirstTime = read ? data.isGameStartedFirstTime : true;
  if (IsGameStartedFirstTime) {
    // Cleared before the save, so the next start reads false and keeps the player's levels instead
    // of beginning again.
    IsGameStartedFirstTime = false;
    unlock.assign(size_t(totalLevel), false);
    if (!unlock.empty()) unlock[0] = true;
    SaveFile();
    LoadFile();
  }
  // Must follow the reading of the flags, which it changes, and precede the next line, so that a
  // level opened here counts towards curLevel.
  finishPendingOpen();
  LevelManager::curLevel = highestOpenLevel(unlock, totalLevel, LevelManager::curLevel);
  loaded_ = true;
}

// Sets up once, for callers that may come before or after the level screen. InitLevel itself reads
// the file again on each call.
void LevelProgress::EnsureLoaded(int levelCount) {
  if (!loaded_) InitLevel(levelCount);
}

// ---------------------------------------------------------------------------------------------
// LevelManager
// ---------------------------------------------------------------------------------------------
LevelManager::Handle LevelManager::ins;
// The 1-based number of the card shown, or 0 before set-up. Paging changes it, and set-up puts it
// back to the highest open level.
int LevelManager::curLevel = 0;

LevelManager::LevelManager()
    : totalLevel(LevelProgress::shared().totalLevel),
      unlock(LevelProgress::shared().unlock),
      data(LevelProgress::shared().data),
      IsGameStartedFirstTime(LevelProgress::shared().IsGameStartedFirstTime) {}

void LevelManager::onCreate() {
  // Set first so that the level buttons, which look the controller up through ins, find this one
  // when they start.
  ins.screen_ = this;
  frontend::setActive(levelManagerMusic, GlobalValue::MusicHandler() == 0);
  // InitIcon loops over totalLevel, so the count must be set before that call.
  totalLevel = int(level.size());
  InitIcon();
  InitLevel();
}

void LevelManager::InitIcon() {
  if (auto* bar = levelScrollView.get()) {
    // The stored level is held to the table before the arithmetic; the scroll bar holds its
    // value to 0..1 itself.
    const int stored = GlobalValue::CurrentLevelIndex();
    const int level = std::clamp(stored, 0, std::max(totalLevel, 0));
    if (level != stored)
      engine::log::warn("LevelManager: \"{}\" is {}, not a level of {}; the list shows level {}",
                        StoreKeys::kCurrentLevel, stored, totalLevel, level);
    // The division is on integers: level 3 of 8 gives 300 / 8 = 37, then 37 * 0.013 = 0.481. The
    // test for 0 avoids dividing by zero when the table is empty.
    bar->setValue(totalLevel > 0 ? float(level * 100 / totalLevel) * 0.013f : 0.0f);
  }
  levelInitTempArray.clear();
  if (!btnPrefab) return;  // a controller without a screen (progress only)
  engine::Object* parent = parentObj.get();
  // Each button is named with its 1-based number, which Level::number reads back; another naming
  // scheme would leave the buttons disabled.
  for (int i = 0; i < totalLevel; ++i) {
    engine::Object* b = engine::instantiate(btnPrefab, parent ? &parent->transform() : nullptr,
                                            std::to_string(i + 1));
    levelInitTempArray.emplace_back(b);
  }
}

void LevelManager::onStart() {
  frontend::setText(txtScore, std::to_string(GlobalValue::TotalScore()));
}

void LevelManager::onUpdate() {
  frontend::setText(txtScore, std::to_string(GlobalValue::TotalScore()));
}

void LevelManager::showButton(int index, bool shown) {
  // Indexes without a button are ignored, which also covers a controller that made none.
  if (index >= 0 && size_t(index) < levelInitTempArray.size())
    frontend::setActive(levelInitTempArray[size_t(index)], shown);
}

void LevelManager::OnRightLevelBtn() {
  // Undoes what OnLeftLevelBtn does at the first card, where curLevel drops below 1.
  if (curLevel < 1) curLevel = 1;
  if (curLevel < totalLevel) {
    // The card shown has index curLevel - 1. From level 2, this hides index 1, shows index 2 and
    // makes curLevel 3.
    showButton(curLevel - 1, false);
    showButton(curLevel, true);
    ++curLevel;
  }
}

void LevelManager::OnLeftLevelBtn() {
  --curLevel;
  // curLevel has already gone down: from 3 it is now 2, so index 1 is shown and index 2 hidden.
  // From 1 it becomes 0 and the first card stays.
  if (curLevel > 0) {
    showButton(curLevel - 1, true);
    showButton(curLevel, false);
  }
}

void LevelManager::Home() {
  AdvixManager::Instance()->LogEvent("BackButtonLevelScene");
  engine::scenes().load("InApp");
}

void LevelManager::Reset() {
  unlock.assign(size_t(std::max(totalLevel, 0)), false);
  if (!unlock.empty()) unlock[0] = true;
  // Saved as true, so the set-up after the reload takes its first-start path and builds a fresh
  // list with only level 1 open.
  IsGameStartedFirstTime = true;
  SaveFile();
  engine::store().batch([] {
    // Index 1 is level 2, the next to open once only level 1 is.
    engine::store().setInt(kLevelCompleteKey, 1);
    engine::store().setInt(StoreKeys::kAllLevelsUnlocked, 0);
  });
  engine::scenes().load(engine::scenes().activeSceneName());
}

void LevelManager::FreeCash() {
  ::FreeCash();
}
void LevelManager::ButtonClickSound() {
  frontend::clickSound(SoundClick, transform());
}
void LevelManager::ButtonClickSimpleSound() {
  frontend::clickSound(ButtonClick, transform());
}
void LevelManager::SelectClickSound() {
  frontend::clickSound(SelectClick, transform());
}
void LevelManager::SwapClickSound() {
  frontend::clickSound(swapClick, transform());
}

void LevelManager::InitLevel() {
  // Calls the shared LevelProgress through ins, not this method. It uses InitLevel rather than
  // EnsureLoaded, so each visit to the screen reads the file again.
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
      {"OnRightLevelBtn", &LevelManager::OnRightLevelBtn},
      {"OnLeftLevelBtn", &LevelManager::OnLeftLevelBtn},
      {"Home", &LevelManager::Home},
      {"Reset", &LevelManager::Reset},
      {"FreeCash", &LevelManager::FreeCash},
      {"ButtonClickSound", &LevelManager::ButtonClickSound},
      {"ButtonClickSimpleSound", &LevelManager::ButtonClickSimpleSound},
      {"SelectClickSound", &LevelManager::SelectClickSound},
      {"SwapClickSound", &LevelManager::SwapClickSound},
  });
  return &table;
}

}  // namespace Game
