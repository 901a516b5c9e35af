// Shown ads drawn with the immediate-mode GUI's draw lists (over everything else).
#pragma once

#include "engine/adsdk/overlay.h"

namespace engine::adsdk {

// A draw hook for AdOverlay::setDrawHook that paints the overlay's ads on screen.
AdOverlay::DrawHook guiDrawHook();

}  // namespace engine::adsdk
