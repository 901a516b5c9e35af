// The level screen's buttons and the panel flow's level picker.
//
// A level button's identity is its object name, the level number in decimal ("1", "2", ...),
// given by the level screen when it makes the button.
#pragma once

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/ui.h"

namespace Game {
class LevelManager;
}

// One level button of the level screen.
class Level : public engine::Behaviour {
 public:
  engine::Ref<engine::ui::Text> levelNo, rewardedText;
  engine::Ref<engine::ui::Button> btn;
  engine::Ref<engine::ui::Image> levelImage;
  engine::Ref<engine::Object> lockImage;
  bool unlock = false;
  engine::TemplateRef ButtonClick;

  // Labels, picture, lock and the button's state from the level screen's controller.
  void onStart() override;
  // Starts the button's level: stores the choice and loads "Loading".
  void Click();
  // The button's own click; it follows the music setting.
  void ClickSound();
  std::string summary() const override;
  const engine::OperationTable* operations() const override;

 private:
  // The level number of the object name, or 0 when it is not one.
  int number() const;
};

// The panel flow's level picker: button i (0-based) is level i+1, with a child "_lock".
class LevelSelection : public engine::Behaviour {
 public:
  std::vector<engine::Ref<engine::ui::Button>> Levels;
  // Development builds open every button of the picker.
  static inline bool developmentBuild = false;

  void onStart() override;
  void onEnable() override;
  void PressLevel(int levelNo);
  const engine::OperationTable* operations() const override;

 private:
  void apply(bool openToo);
};

namespace frontend {

// The level screen shows one level card at a time. The arrows page with the controller's
// OnLeftLevelBtn / OnRightLevelBtn, which hide the shown card and show its neighbour: that keeps
// the row whole only while exactly one card is shown, so once every card has set itself up (the
// first update, before the row lays them out) this shows the card of LevelManager::curLevel
// alone, the highest open level.
// Each frame after that it greys out the arrow that would page past either end and lights the
// dot of the shown card (open levels' dots gold, locked ones grey).
class LevelCarousel : public engine::Behaviour {
 public:
  engine::Ref<Game::LevelManager> manager;
  engine::Ref<engine::ui::Button> leftArrow, rightArrow;
  // One per level, in order.
  std::vector<engine::Ref<engine::ui::Image>> dots;
  float dotSize = 14, shownDotSize = 22;  // [canvas units]
  engine::Color shownColor = engine::Color::rgb8(255, 204, 64);
  engine::Color openColor = engine::Color::rgb8(255, 204, 64, 128);
  engine::Color lockedColor = engine::Color::rgb8(190, 190, 184, 90);

  void onUpdate() override;
  void onLateUpdate() override;

 private:
  bool placed_ = false;
};

}  // namespace frontend
