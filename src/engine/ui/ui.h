// The retained UI: canvases of rectangles anchored to the screen, and the widgets drawn in
// them over the 3D view (text labels, images with fill amounts, panels, buttons, sliders,
// scroll bars, input fields).
//
// Layout: a Canvas fills the screen; its size in canvas units is the screen size divided by
// the scale factor, which scales the reference resolution to the screen (matchWidthOrHeight
// 0 follows the width, 1 the height, between blends them in log space), so a 16:9 phone and a
// desktop window both look right. Each RectTransform lies in its parent's rectangle: anchors
// (fractions of the parent), pivot, position of the pivot from the anchors, and size beyond
// the anchors' span, all in canvas units.
//
// Presses (mouse and touch) go to the top-most element under the pointer, in draw order
// (canvases by sortingOrder, then the hierarchy depth first): a selectable widget that is
// active and interactable takes it; inactive and non-interactable ones are passed over; a
// graphic with raycastTarget and no selectable widget above it blocks what lies below. A
// button fires when the press is released over it.
//
// Controllers: while the player uses a controller, one selectable that the pointer could reach
// (navigable, interactable, not covered) has the focus, drawn as a frame around it. The d-pad
// moves it to the nearest one that way (left and right change a focused slider instead), A
// presses a focused button, B presses the reachable button marked `cancel` (a window's close,
// back or resume). With no focus (at first, or once the focused widget is gone or covered) the
// next d-pad or A press puts it on the reachable one nearest the screen's centre, and only
// shows it: nothing is moved or pressed blind.
//
// Layout groups place their children in a row, a column or a grid (the container of buttons
// made at run time); a scroll view shows part of its content, clipped to its rectangle,
// positioned by its scroll bars and the mouse wheel.
//
// One type per header; this header includes them all.
#pragma once

#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/direction.h"
#include "engine/ui/event.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout_group.h"
#include "engine/ui/panel.h"
#include "engine/ui/rect.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/scrollbar.h"
#include "engine/ui/selectable.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
