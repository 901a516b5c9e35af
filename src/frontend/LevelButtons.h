// The level screen's buttons and the panel flow's level picker.
//
// A level button's identity is its object name, the level number in decimal ("1", "2", ...),
// given by the level screen when it makes the button.
#pragma once

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/ui.h"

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
