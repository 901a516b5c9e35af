// The way a slider or a scroll bar runs from its start to its end.
#pragma once

namespace engine::ui {

enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

}  // namespace engine::ui
