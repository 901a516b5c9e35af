/*
 * Draws the player's bars and numbers from the character status, which is looked up again at every
 * GUI pass so the display follows the current values. onCreate must run first: it finds the player
 * and sets the label width. onGui then passes each value and its maximum through barWidth and
 * label.
 */
#include "combat/HealthBarC.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/kits/rpg/status.h"

float HealthBarC::barWidth(int32_t value, float maximum, float multiply) {
  // The negated comparison also turns a NaN maximum into 0, which maximum <= 0 would let through.
  if (!(maximum > 0) || value <= 0) return 0;
  // At 1.6, 125 of 250 gives 1.6 x 50 = 80 pixels. Nothing caps the result, so 300 of 250 gives
  // 192.
  const float w = multiply * (float(int64_t(value) * 100) / maximum);
  return std::isfinite(w) && w > 0 ? w : 0;
}

std::string HealthBarC::label(int32_t value, float maximum) {
  return fmt::format("{}/{}", value, maximum);
}

void HealthBarC::onCreate() {
  if (!player) player = engine::findWithTag("Player");
  // Replaces whatever width was set before, so the numbers span a full bar: 160 at the default
  // 1.6.
  hptext = barMultiply * 100;
}

void HealthBarC::onGui() {
  engine::Object* p = player.get();
  if (!p) return;
  auto* s = p->getComponent<engine::rpg::CharacterStatus>();
  if (!s) {
    if (!warned_) engine::log::warn("HealthBarC: please assign a player with a character status");
    warned_ = true;
    return;
  }
  const float maxHp = float(s->totalMaxHealth()), maxMp = float(s->totalMaxMana());
  const float maxExp = float(s->maxExp), level = float(s->level);
  namespace gui = engine::gui;
  gui::drawTexture(
      {maxHpBarPosition.x, maxHpBarPosition.y, float(maxHpBarWidth), float(maxHpBarHeigh)},
      maxHpBar);
  gui::drawTexture(
      {hpBarPosition.x, hpBarPosition.y, barWidth(s->health, maxHp, barMultiply), float(barHeight)},
      hpBar);
  gui::drawTexture(
      {mpBarPosition.x, mpBarPosition.y, barWidth(s->mana, maxMp, barMultiply), float(barHeight)},
      mpBar);
  gui::drawTexture({expBarPosition.x, expBarPosition.y, barWidth(s->exp, maxExp, barMultiply),
                    float(expBarHeight)},
                   expBar);
  gui::label({levelPosition.x, levelPosition.y, 50, 50}, fmt::format("{}", level), textStyle);
  gui::label({hpBarPosition.x, hpBarPosition.y, hptext, float(barHeight)}, label(s->health, maxHp),
             hpTextStyle);
  gui::label({mpBarPosition.x, mpBarPosition.y, hptext, float(barHeight)}, label(s->mana, maxMp),
             hpTextStyle);
}
