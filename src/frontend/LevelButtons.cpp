/*
 * Drives the buttons that pick a level, in two separate flows. On the level screen each Level
 * takes its number from its object name, reads its lock, picture and reward from the
 * Game::LevelManager controller, and on a click stores the choice and loads the next scene. The
 * controller must therefore have been created before a Level starts. LevelCarousel works on that
 * controller's cards, showing one and keeping arrows and dots in step with it. LevelSelection
 * belongs to the other flow and takes its locks from Preferences instead.
 */
#include "frontend/LevelButtons.h"

#include <algorithm>
#include <charconv>

#include "ads/AdvixManager.h"
#include "frontend/Common.h"
#include "frontend/LevelManager.h"
#include "frontend/MainMenu.h"
#include "state/GlobalValue.h"
#include "state/Preferences.h"

// ---------------------------------------------------------------------------------------------
// Level
// ---------------------------------------------------------------------------------------------
int Level::number() const {
  const std::string& n = object().name();
  int v = 0;
  // from_chars skips no spaces and reports overflow, and the end test refuses trailing characters:
  // "12" gives 12, while "12a", "0", "-3" and an empty name all give 0.
  auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), v);
  if (ec != std::errc() || end != n.data() + n.size() || v < 1) return 0;
  return v;
}

void Level::onStart() {
  int n = number();
  frontend::setText(levelNo, "LEVEL " + object().name());
  Game::LevelProgress& progress = *Game::LevelManager::ins;
  Game::LevelManager* screen = Game::LevelManager::ins.screen();
  // Levels count from 1 and both lists from 0, so n may equal a list's size but not exceed it. The
  // screen is tested for null before its table is read.
  if (n < 1 || size_t(n) > progress.unlock.size() || !screen || size_t(n) > screen->level.size()) {
    engine::log::warn("Level: button \"{}\" is not a level of the level screen", object().name());
    // Clearing the flag as well as disabling the button makes Click refuse a press that arrives
    // some other way.
    unlock = false;
    if (auto* b = btn.get()) b->setEnabled(false);
    return;
  }
  unlock = progress.unlock[size_t(n - 1)];
  const auto& row = screen->level[size_t(n - 1)];
  frontend::setText(rewardedText, "REWARD: " + std::to_string(row.levelReward));
  if (auto* img = levelImage.get()) img->texture = row.levelImg;
  // The lock picture is only ever hidden here, so the button's template must have it showing.
  if (unlock) frontend::setActive(lockImage, false);
  if (auto* b = btn.get()) b->setEnabled(unlock);
}

void Level::Click() {
  // A locked level's button is disabled; a press through a binding is refused the same way.
  if (!unlock) return;
  AdvixManager::Instance()->HideAdvixBanner();
  int n = number();
  const engine::ui::Text* label = levelNo.get();
  // Number and name are stored together, so they can't describe two different levels. Without a
  // label the name is stored empty.
  engine::store().batch([&] {
    GlobalValue::CurrentLevelIndex(n);
    engine::store().setInt(StoreKeys::kLevelComplete, n);
    engine::store().setString(StoreKeys::kCurrentLevelName, label ? label->text : std::string());
  });
  AdvixManager::Instance()->LogEvent("LevelClickIndex:" + std::to_string(n));
  engine::scenes().loadAsync("Loading");
}

void Level::ClickSound() {
  // Any setting other than 0 silences the click.
  if (GlobalValue::MusicHandler() != 0) return;
  frontend::playSoundAt(ButtonClick, transform());
}

std::string Level::summary() const {
  return std::string("unlock=") + (unlock ? "1" : "0");
}

const engine::OperationTable* Level::operations() const {
  static const auto table = engine::OperationTable::of<Level>({
      {"Click", &Level::Click},
      {"ClickSound", &Level::ClickSound},
  });
  return &table;
}

// ---------------------------------------------------------------------------------------------
// LevelSelection
// ---------------------------------------------------------------------------------------------
void LevelSelection::apply(bool openToo) {
  int open = Preferences::Instance().UnlockLevel();
  for (size_t i = 0; i < Levels.size(); ++i) {
    engine::ui::Button* b = Levels[i].get();
    if (!b) continue;
    engine::Transform* lock = b->transform().find("_lock");
    // The stored value is the highest open index: 2 opens buttons 0, 1 and 2, which are levels 1
    // to 3.
    bool locked = open < int(i);
    if (locked) {
      if (lock) lock->object().setActive(true);
      b->interactable = false;
    } else if (openToo) {
      if (lock) lock->object().setActive(false);
      b->interactable = true;
    }
  }
}

void LevelSelection::onStart() {
  // Storing the button count puts the value above every index, so no button counts as locked.
  if (developmentBuild) Preferences::Instance().UnlockLevel(int(Levels.size()));
  apply(true);
}

void LevelSelection::onEnable() {
  apply(false);
}

void LevelSelection::PressLevel(int levelNo) {
  Preferences::Instance().Level(levelNo);
  engine::scenes().load("Gun_Selection");
  // The menu may not exist when the picker runs, so the sound is optional.
  if (CanvasMenu* menu = CanvasMenu::instance.get()) menu->BtnSound();
}

const engine::OperationTable* LevelSelection::operations() const {
  static const auto table = engine::OperationTable::of<LevelSelection>({
      {"PressLevel", &LevelSelection::PressLevel},
  });
  return &table;
}

// ---------------------------------------------------------------------------------------------
// LevelCarousel
// ---------------------------------------------------------------------------------------------
namespace frontend {

void LevelCarousel::onUpdate() {
  Game::LevelManager* lm = manager.get();
  // placed_ is set only once there are cards, so a controller that is late is tried again on the
  // next frame.
  if (placed_ || !lm || lm->levelInitTempArray.empty()) return;
  placed_ = true;
  const auto& cards = lm->levelInitTempArray;
  int n = int(cards.size());
  // curLevel counts from 1 and can be 0 or past the end. With 5 cards, 0 gives index 0 and 7 gives
  // index 4.
  int shown = std::clamp(Game::LevelManager::curLevel, 1, n) - 1;
  for (int i = 0; i < n; ++i) setActive(cards[size_t(i)], i == shown);
}

void LevelCarousel::onLateUpdate() {
  Game::LevelManager* lm = manager.get();
  if (!lm) return;
  const auto& cards = lm->levelInitTempArray;
  if (cards.empty()) return;
  int n = int(cards.size());
  // Asks the cards rather than curLevel, because OnLeftLevelBtn can lower curLevel to 0 while the
  // first card stays on screen.
  auto shownAt = [&](int i) {
    const engine::Object* o = cards[size_t(i)].get();
    return o && o->activeSelf();
  };
  if (auto* b = leftArrow.get()) b->interactable = !shownAt(0);
  if (auto* b = rightArrow.get()) b->interactable = !shownAt(n - 1);
  const auto& open = lm->unlock;
  for (size_t i = 0; i < dots.size(); ++i) {
    engine::ui::Image* dot = dots[i].get();
    if (!dot) continue;
    // There may be more dots than cards, so the index is tested before the card is read.
    bool shown = int(i) < n && shownAt(int(i));
    bool isOpen = i < open.size() && open[i];
    // Shown takes priority over open, so the current level's dot stands out even among open ones.
    dot->color = shown ? shownColor : isOpen ? openColor : lockedColor;
    if (auto* rt = dot->getComponent<engine::ui::RectTransform>()) {
      float s = shown ? shownDotSize : dotSize;
      rt->sizeDelta = {s, s};
    }
  }
}

}  // namespace frontend
