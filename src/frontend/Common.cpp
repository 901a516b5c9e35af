#include "frontend/Common.h"

#include <algorithm>

#include "engine/audio/audio.h"
#include "state/GlobalValue.h"

namespace frontend {

void playSoundAt(const engine::TemplateRef& sound, const engine::Transform& where) {
  if (!sound) return;
  engine::instantiate(sound, where.position(), engine::Quat{});
}

void clickSound(const engine::TemplateRef& sound, const engine::Transform& where) {
  if (GlobalValue::SoundHandler() != 0) return;
  playSoundAt(sound, where);
}

void OneShotSound::onUpdate() {
  // The source starts on awake; give it a frame before asking whether it still plays.
  if (++frames_ < 2) return;
  auto* source = getComponent<engine::audio::AudioSource>();
  if (!source || !source->isPlaying()) engine::destroy(&object());
}

void setActive(const engine::Ref<engine::Object>& o, bool active) {
  if (engine::Object* obj = o.get()) obj->setActive(active);
}

void setText(const engine::Ref<engine::ui::Text>& t, const std::string& text) {
  if (engine::ui::Text* label = t.get()) label->text = text;
}

const engine::OperationTable* ActiveSwitch::operations() const {
  static const auto table = engine::OperationTable::of<ActiveSwitch>({
      {"Show", &ActiveSwitch::Show},
      {"Hide", &ActiveSwitch::Hide},
      {"Toggle", &ActiveSwitch::Toggle},
  });
  return &table;
}

}  // namespace frontend

namespace frontend {

float ScrollRow::contentWidth() const {
  float w = padding;
  for (engine::Transform* c : transform().children()) {
    if (!c->object().activeSelf()) continue;
    if (auto* rt = c->object().getComponent<engine::ui::RectTransform>())
      w += rt->sizeDelta.x + spacing;
  }
  return w - spacing + padding;
}

void ScrollRow::onLateUpdate() {
  float view = viewWidth;
  if (auto* own = getComponent<engine::ui::RectTransform>())
    if (engine::ui::Canvas* c = own->canvas()) view = c->size().x;
  float overflow = std::max(0.0f, contentWidth() - view);
  // The mouse wheel scrolls too (one step: a third of the view).
  float wheel = engine::input().scrollDelta().y;
  if (auto* b = bar.get(); b && wheel != 0 && overflow > 0)
    b->setValue(b->value() - wheel * view / 3 / overflow);
  float value = bar ? bar->value() : 0.0f;
  float x = padding - overflow * value;
  if (overflow <= 0 && centreWhenFits) x = padding + (view - contentWidth()) / 2;
  if (auto* b = bar.get(); b && hideBarWhenFits && b->object().activeSelf() != (overflow > 0))
    b->object().setActive(overflow > 0);
  for (engine::Transform* c : transform().children()) {
    if (!c->object().activeSelf()) continue;
    auto* rt = c->object().getComponent<engine::ui::RectTransform>();
    if (!rt) continue;
    rt->anchorMin = rt->anchorMax = {0, 0.5f};
    rt->pivot = {0, 0.5f};
    rt->anchoredPosition = {x, 0};
    x += rt->sizeDelta.x + spacing;
  }
  if (auto* b = bar.get()) b->setSize(view / std::max(view, contentWidth()));
}

}  // namespace frontend
