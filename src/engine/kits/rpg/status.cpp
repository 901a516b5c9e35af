/*
 * Keeps a character's health, mana and experience within limits and draws the number that floats
 * up on a hit. OnDamage works out the loss, spawns a DamagePopup, raises onDamaged and calls Death
 * at zero health; dead_ then blocks further damage, healing, mana use and experience. Maxima are
 * computed from base plus equipment at each use, so no cached total needs refreshing.
 */
#include "engine/kits/rpg/status.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/gui/gui.h"
#include "engine/render/components.h"

namespace engine::rpg {

// ---------------------------------------------------------------------------------------------
// CharacterStatus
// ---------------------------------------------------------------------------------------------
void CharacterStatus::onStart() {
  health = std::clamp(health, 0, totalMaxHealth());
  mana = std::clamp(mana, 0, totalMaxMana());
  if (maxExp < 1) maxExp = 1;
}

std::string CharacterStatus::OnDamage(int32_t amount, int32_t element) {
  if (dead_ || amount <= 0) return {};
  const StatusParam t = totalStatus();
  const int64_t guard = element == 0 ? t.def : t.mdef;
  const int64_t share =
      element >= 0 && element < kElementCount ? elementEffective[size_t(element)] : 0;
  // Negative defence counts as 0, so it cannot add damage. Amount 30 against defence 5 leaves 25,
  // and a share of 50 percent truncates that to 12. Amount 3 against defence 5 is raised to 1, and
  // stays 1 at 50 percent. Only a share of 0 or less gives 0, and onDamaged is still raised then.
  int64_t dealt = std::max<int64_t>(int64_t(amount) - std::max<int64_t>(guard, 0), 1);
  dealt = std::max<int64_t>(mulDiv(dealt, share, 100), share > 0 ? 1 : 0);
  const int32_t taken = clampInt(dealt);
  health = clampInt(std::max<int64_t>(int64_t(health) - taken, 0));
  std::string popup = std::to_string(taken);
  if (showPopup)
    DamagePopup::spawn(transform().position() + Vec3{0, popupHeight, 0}, popup, popupColor);
  onDamaged.invoke(taken);
  // Comes after onDamaged, so a fatal hit reports its damage before onDeath.
  if (health <= 0) Death();
  return popup;
}

void CharacterStatus::Heal(int32_t hp, int32_t mp) {
  if (dead_) return;
  // Negative amounts count as 0, but health above the maximum, say after equipment was removed, is
  // pulled down to it.
  health = clampInt(std::clamp<int64_t>(int64_t(health) + std::max(hp, 0), 0, totalMaxHealth()));
  mana = clampInt(std::clamp<int64_t>(int64_t(mana) + std::max(mp, 0), 0, totalMaxMana()));
}

bool CharacterStatus::UseMana(int32_t cost) {
  if (dead_ || cost > mana) return false;
  // A negative cost takes nothing and cannot add mana.
  mana -= std::max(cost, 0);
  return true;
}

void CharacterStatus::GainEXP(int32_t amount) {
  if (dead_ || amount <= 0) return;
  exp = clampInt(int64_t(exp) + amount);
  // With a threshold of 0 the loop below would subtract nothing and never end.
  if (maxExp < 1) maxExp = 1;
  // One gain can cross several levels: exp 250 with maxExp 100 and growth 125 leaves 150 against
  // 125, then 25 against 156, so two levels.
  while (exp >= maxExp) {
    exp -= maxExp;
    level = clampInt(int64_t(level) + 1);
    status = add(status, levelUp);
    maxExp = std::max(1, mulDiv(maxExp, expGrowthPercent, 100));
    health = totalMaxHealth();
    mana = totalMaxMana();
  }
}

void CharacterStatus::Death() {
  if (dead_) return;
  // Set before onDeath is raised, so a listener that calls Death or OnDamage returns at once.
  dead_ = true;
  health = 0;
  onDeath.invoke();
  if (deathBody) instantiate(deathBody, transform().position(), transform().rotation());
  if (!keepOnDeath) destroy(&object(), std::max(destroyDelay, 0.0f));
}

std::string CharacterStatus::summary() const {
  return fmt::format("lv={} hp={}/{} mp={}/{} exp={}/{}{}", level, health, totalMaxHealth(), mana,
                     totalMaxMana(), exp, maxExp, dead_ ? " dead" : "");
}

const OperationTable* CharacterStatus::operations() const {
  static const auto table = OperationTable::of<CharacterStatus>({
      {"Death", &CharacterStatus::Death},
      {"GainEXP", &CharacterStatus::GainEXP},
  });
  return &table;
}

// ---------------------------------------------------------------------------------------------
// DamagePopup
// ---------------------------------------------------------------------------------------------
DamagePopup* DamagePopup::spawn(Vec3 position, std::string text, Color color) {
  Object* o = createObject("DamagePopup");
  o->transform().setPosition(position);
  auto* p = o->addComponent<DamagePopup>();
  p->text = std::move(text);
  p->color = color;
  return p;
}

void DamagePopup::onStart() {
  destroy(&object(), duration);
}

void DamagePopup::onUpdate() {
  age_ += time().deltaTime;
  transform().translate({0, riseSpeed * time().deltaTime, 0}, Space::World);
}

void DamagePopup::onGui() {
  render::Camera* cam = render::Camera::main();
  if (!cam) return;
  const Vec3 s = cam->worldToScreenPoint(transform().position());
  if (s.z <= 0) return;  // behind the camera
  // The fade runs from 1 to 0 and is doubled and capped for the alpha, so the text stays opaque
  // for the first half: with a duration of 0.8, age 0.6 gives fade 0.25 and half alpha.
  const float fade = duration > 0 ? mathf::clamp01(1.0f - age_ / duration) : 1.0f;
  gui::GuiStyle style;
  style.fontSize = fontSize;
  style.bold = true;
  style.alignment = gui::TextAnchor::MiddleCenter;
  style.textColor = Color(color.r, color.g, color.b, color.a * std::min(1.0f, fade * 2));
  // Flipped because the screen point counts y from the bottom and the GUI from the top.
  const float y = float(app().screenHeight()) - s.y;
  gui::label({s.x - 60, y - 20, 120, 40}, text, style);
}

}  // namespace engine::rpg
