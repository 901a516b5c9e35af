/*
 * Works out how many screen pixels one canvas unit covers and the screen's size in those units,
 * and enters canvases in a shared list as they are enabled.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/internal.h"

namespace engine::ui {

namespace detail {
std::vector<Ref<Canvas>>& liveCanvases() {
  static std::vector<Ref<Canvas>> list;
  return list;
}
}  // namespace detail

float Canvas::scaleFactor() const {
  const Application& a = engine::app();
  float w = float(std::max(a.screenWidth(), 1)), h = float(std::max(a.screenHeight(), 1));
  float rw = referenceResolution.x > 0 ? referenceResolution.x : w;
  float rh = referenceResolution.y > 0 ? referenceResolution.y : h;
  float m = mathf::clamp01(matchWidthOrHeight);
  // Blending logarithms lets opposite ratios cancel: twice the reference width and half its height
  // at m = 0.5 give exp2(0) = 1.
  float logW = std::log2(w / rw), logH = std::log2(h / rh);
  return std::exp2(logW + (logH - logW) * m);
}

void Canvas::onEnable() {
  auto& list = detail::liveCanvases();
  if (std::find(list.begin(), list.end(), Ref<Canvas>(this)) == list.end()) list.emplace_back(this);
}

Vec2 Canvas::size() const {
  const Application& a = engine::app();
  float s = scaleFactor();
  return {float(a.screenWidth()) / s, float(a.screenHeight()) / s};
}

}  // namespace engine::ui
