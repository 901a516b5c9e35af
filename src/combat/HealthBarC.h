// The player's health, mana and experience bars, level and numbers, drawn with the
// immediate-mode GUI from the player's character status.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/gui/gui.h"
#include "engine/render/texture.h"

class HealthBarC : public engine::Behaviour {
 public:
  engine::render::TextureRef maxHpBar, hpBar, mpBar, expBar;
  engine::Vec2 maxHpBarPosition{20, 20};
  engine::Vec2 hpBarPosition{152, 48};
  engine::Vec2 mpBarPosition{152, 71};
  engine::Vec2 expBarPosition{152, 94};
  engine::Vec2 levelPosition{24, 86};
  int32_t maxHpBarWidth = 310;
  int32_t maxHpBarHeigh = 115;
  int32_t barHeight = 19;
  int32_t expBarHeight = 8;
  engine::gui::GuiStyle textStyle, hpTextStyle;
  float barMultiply = 1.6f;  // pixels per percent of a full bar
  engine::Ref<engine::Object> player;
  float hptext = 100;

  // A bar's width [pixels]: barMultiply x (value x 100 / maximum), the product in 64 bits; 0 for
  // a maximum that is not above 0, a value below 0, or a result that is not finite.
  static float barWidth(int32_t value, float maximum, float barMultiply);
  // The number label: value, "/", the maximum in its shortest form ("125/250").
  static std::string label(int32_t value, float maximum);

  void onCreate() override;
  void onGui() override;

 private:
  bool warned_ = false;
};
