// How the shown ads look, independent of the drawing module: paintOverlay turns the overlay's
// views into filled rectangles, outlines and text through a small painter interface that the
// drawing module implements over its 2D draw list.
//
//   banner / medium rectangle  a filled card at its place, "Ad" (or "Test ad") and the unit
//   full-screen ad             a dark screen, its title, the countdown ("Closes in 4" or
//                              "Reward in 12") and the close control (a box with an X) top right
#pragma once

#include <string_view>

#include "engine/adsdk/overlay.h"
#include "engine/core/math.h"

namespace engine::adsdk {

class AdPainter {
 public:
  virtual ~AdPainter() = default;
  virtual void fill(const AdRect& r, Color c) = 0;
  virtual void outline(const AdRect& r, Color c, float thickness) = 0;
  // Text centred in the rectangle, `size` pixels high.
  virtual void text(const AdRect& r, std::string_view text, float size, Color c) = 0;
};

// Paints the banners, then the full-screen ads over them (each group in the overlay's order).
void paintOverlay(const AdOverlay& overlay, AdPainter& painter);

// The countdown line of a full-screen view: "Closes in 4", "Reward in 12" (whole seconds, rounded
// up), "" once it has run out.
std::string countdownText(const AdView& v);

}  // namespace engine::adsdk
