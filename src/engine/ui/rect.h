// The rectangles and text anchors of the UI: the GUI's own, named in the UI's namespace.
#pragma once

#include "engine/gui/gui.h"

namespace engine::ui {

using gui::Rect;
using gui::TextAnchor;

}  // namespace engine::ui
