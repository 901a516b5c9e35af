/*
 * Gives the menu screens sounds that clean up after themselves, and widgets and cameras that refit
 * themselves to the current layout. A click passes the sound setting, clones a template, and the
 * clone then watches its own audio source and removes itself. The fitting code is told of no
 * changes: in the late update it reads the scroll bar, parent rectangle or slider again and writes
 * the result, so it sees what the frame's updates did. Optional scene references are looked up at
 * each use, and a missing one is skipped.
 */
#include "frontend/Common.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/audio.h"
#include "engine/render/components.h"
#include "state/GlobalValue.h"

namespace frontend {

void playSoundAt(const engine::TemplateRef& sound, const engine::Transform& where) {
  if (!sound) return;
  engine::instantiate(sound, where.position(), engine::Quat{});
}

void clickSound(const engine::TemplateRef& sound, const engine::Transform& where) {
  // Any value but 0 mutes clicks. Code that calls playSoundAt directly bypasses this setting.
  if (GlobalValue::SoundHandler() != 0) return;
  playSoundAt(sound, where);
}

void OneShotSound::onUpdate() {
  // The source starts on awake; give it a frame before asking whether it still plays.
  if (++frames_ < 2) return;
  auto* source = getComponent<engine::audio::AudioSource>();
  // A clone without an audio source goes too, on its second update, rather than staying in the
  // scene.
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

// Must skip the same children as onLateUpdate, or the scroll range and the placed row disagree.
// Widths 100 and 200 with the default padding and spacing give 40 + 124 + 224 - 24 + 40 = 404.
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
  // Dividing by the overflow turns a distance into a share of the bar's 0 to 1 range, hence the
  // test for overflow above 0. With a view of 1280 and an overflow of 1280, one step changes the
  // value by 1/3.
  if (auto* b = bar.get(); b && wheel != 0 && overflow > 0)
    b->setValue(b->value() - wheel * view / 3 / overflow);
  float value = bar ? bar->value() : 0.0f;
  // At value 1 with a content width of 2560 in a view of 1280, x is 40 - 1280 = -1240, which puts
  // the last child's right edge at 1240, one padding short of the view's end.
  float x = padding - overflow * value;
  if (overflow <= 0 && centreWhenFits) x = padding + (view - contentWidth()) / 2;
  for (engine::Transform* c : transform().children()) {
    if (!c->object().activeSelf()) continue;
    auto* rt = c->object().getComponent<engine::ui::RectTransform>();
    if (!rt) continue;
    // Anchors and pivot at the left middle make the position below the distance from the row's
    // left edge to the child's left edge.
    rt->anchorMin = rt->anchorMax = {0, 0.5f};
    rt->pivot = {0, 0.5f};
    rt->anchoredPosition = {x, 0};
    x += rt->sizeDelta.x + spacing;
  }
  // The handle covers the visible share: 1280 of 2560 gives 0.5, and a row that fits gives 1.
  if (auto* b = bar.get()) b->setSize(view / std::max(view, contentWidth()));
}

}  // namespace frontend

namespace frontend {

void KeepAspect::fit() {
  auto* rt = getComponent<engine::ui::RectTransform>();
  engine::Transform* up = transform().parent();
  auto* prt = up ? up->object().getComponent<engine::ui::RectTransform>() : nullptr;
  engine::ui::Canvas* cv = rt ? rt->canvas() : nullptr;
  if (!rt || !prt || !cv) return;
  float a = aspect;
  if (a <= 0)
    if (auto* img = getComponent<engine::ui::Image>(); img && img->texture)
      a = float(img->texture->width()) / float(img->texture->height());
  std::optional<engine::ui::Rect> pr = prt->screenRect();
  float scale = cv->scaleFactor();
  if (a <= 0 || !pr || scale <= 0) return;
  // Screen pixels become canvas units here, the unit sizeDelta is set in.
  float pw = pr->width / scale, ph = pr->height / scale;
  // For a 1000 by 500 parent and a shape of 1.5, Cover takes width 1000 (height 667, cut) and
  // Contain takes 750 (height 500).
  float w = mode == Mode::Cover ? std::max(pw, ph * a) : std::min(pw, ph * a);
  rt->anchorMin = rt->anchorMax = rt->pivot = {0.5f, 0.5f};
  rt->anchoredPosition = {0, 0};
  rt->sizeDelta = {w, w / a};
}

void StageViewport::fit() {
  engine::ui::RectTransform* rt = area.get();
  engine::render::Camera* cam = camera.get();
  if (!rt || !cam) return;
  std::optional<engine::ui::Rect> r = rt->screenRect();
  float sw = float(engine::app().screenWidth()), sh = float(engine::app().screenHeight());
  // The viewport is in fractions of the screen: on one 1000 high, an area at y 100 and 400 high
  // starts at 0.5 from the bottom and is 0.4 high.
  if (!r || sw <= 0 || sh <= 0) return;
  // The UI counts from the top, the camera's viewport from the bottom.
  cam->viewport = {r->x / sw, (sh - r->y - r->height) / sh, r->width / sw, r->height / sh};
}

void CoverCamera::fit() {
  engine::render::Camera* cam = camera.get();
  if (!cam || aspect <= 0) return;
  float view = cam->aspect();
  cam->orthographic = true;
  // A view wider than the picture shows its full width and cuts its top and bottom.
  cam->orthographicSize = view > aspect ? 0.5f * aspect / view : 0.5f;
}

std::string SliderReadout::format(float value) const {
  int places = std::clamp(decimals, 0, 6);
  float v = value * scale;
  // Values that would round to zero become plain 0 after scaling: with scale 100 and no decimals,
  // -0.004 gives "0", while 0.256 gives "26".
  if (std::fabs(v) < 0.5f * std::pow(10.0f, float(-places))) v = 0;  // no "-0"
  return fmt::format("{:.{}f}", v, places) + unit;
}

void SliderReadout::show() {
  if (engine::ui::Slider* s = slider.get()) setText(text, format(s->value()));
}

}  // namespace frontend
