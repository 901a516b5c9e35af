/*
 * Turns the overlay's ads into GUI draw commands: for each draw with ads on screen, the hook
 * clears its list, lets paintOverlay fill it through the painter interface, and submits it.
 */
#include "engine/adsdk/gui_painter.h"

#include <memory>

#include "engine/adsdk/painter.h"
#include "engine/gui/gui.h"

namespace engine::adsdk {

namespace {

class GuiPainter : public AdPainter {
 public:
  void fill(const AdRect& r, Color c) override { list.rect(rect(r), c); }
  void outline(const AdRect& r, Color c, float thickness) override {
    list.rectOutline(rect(r), c, thickness);
  }
  void text(const AdRect& r, std::string_view t, float size, Color c) override {
    gui::GuiStyle s;
    s.fontSize = size;
    s.textColor = c;
    s.alignment = gui::TextAnchor::MiddleCenter;
    list.text(rect(r), t, s);
  }
  gui::DrawList list;

 private:
  static gui::Rect rect(const AdRect& r) { return {r.x, r.y, r.width, r.height}; }
};

}  // namespace

AdOverlay::DrawHook guiDrawHook() {
  // Held by the closure, so copies of the hook share one painter and its reused list.
  auto painter = std::make_shared<GuiPainter>();
  return [painter](const AdOverlay& overlay) {
    if (overlay.views().empty()) return;
    painter->list.clear();
    paintOverlay(overlay, *painter);
    painter->list.submit();
  };
}

}  // namespace engine::adsdk
