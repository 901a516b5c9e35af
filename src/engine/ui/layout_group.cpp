/*
 * Places the active children that have a RectTransform in three steps: gather them, walk them with
 * a running offset or a grid cell, and optionally size the group's own rectangle from the furthest
 * edge reached. The result is written into the children's anchors, pivots and offsets, so their
 * rectangles must be read afterwards.
 */
#include "engine/ui/layout_group.h"

#include <algorithm>
#include <vector>

#include "engine/ui/rect_transform.h"

namespace engine::ui {

void LayoutGroup::apply(Vec2 size) {
  std::vector<RectTransform*> kids;
  for (Transform* c : transform().children())
    if (c->object().activeSelf())
      if (auto* rt = c->object().getComponent<RectTransform>()) kids.push_back(rt);
  int columns = 1;
  if (kind == Kind::Grid) {
    // Width 320, side paddings of 10, cells of 90 and spacing 10 give (320 - 20 + 10) / 100 = 3.1,
    // so 3 columns.
    columns = constraintCount > 0
                  ? constraintCount
                  : std::max(1, int((size.x - paddingLeft - paddingRight + spacing.x) /
                                    std::max(cellSize.x + spacing.x, 1e-3f)));
  }
  float x = paddingLeft, y = paddingTop, extentX = 0, extentY = 0;
  for (size_t i = 0; i < kids.size(); ++i) {
    RectTransform* rt = kids[i];
    rt->anchorMin = rt->anchorMax = rt->pivot = {0, 1};
    if (kind == Kind::Grid || controlChildSize) rt->sizeDelta = cellSize;
    Vec2 sz = rt->sizeDelta;
    if (kind == Kind::Grid) {
      int col = int(i) % columns, row = int(i) / columns;
      x = paddingLeft + float(col) * (cellSize.x + spacing.x);
      y = paddingTop + float(row) * (cellSize.y + spacing.y);
    }
    rt->anchoredPosition = {x, -y};
    extentX = std::max(extentX, x + sz.x);
    extentY = std::max(extentY, y + sz.y);
    if (kind == Kind::Horizontal) x += sz.x + spacing.x;
    if (kind == Kind::Vertical) y += sz.y + spacing.y;
  }
  if (!fitContent) return;
  auto* self = getComponent<RectTransform>();
  if (!self) return;
  if (kind == Kind::Horizontal)
    self->sizeDelta.x = extentX + paddingRight;
  else
    self->sizeDelta.y = extentY + paddingBottom;
}

}  // namespace engine::ui
