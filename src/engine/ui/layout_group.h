#pragma once

#include "engine/core/behaviour.h"

namespace engine::ui {

// Places the active children from the top-left corner, in order: a row, a column, or a grid
// filled row by row. The children's anchors and pivot become the top-left corner.
class LayoutGroup : public Behaviour {
 public:
  enum class Kind { Horizontal, Vertical, Grid };
  Kind kind = Kind::Vertical;
  Vec2 cellSize{100, 100};       // each child's size (grids, and rows/columns that control it)
  bool controlChildSize = true;  // rows and columns: false keeps each child's own size
  Vec2 spacing{0, 0};
  float paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
  int constraintCount = 0;  // grids: columns (0: as many as fit the width)
  // Sizes this rectangle to hold the children (rows: the width, columns and grids: the
  // height), as the content of a scroll view; needs anchors that do not stretch on that axis.
  bool fitContent = false;
  // Positions the children now, given this rectangle's size [canvas units].
  void apply(Vec2 size);
};

}  // namespace engine::ui
