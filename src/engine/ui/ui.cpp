// Sections: layout; events; graphics; selectables; layout groups and scroll views; UiSystem;
// install.
#include "engine/ui/ui.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/core/engine.h"
#include "engine/core/platform.h"

namespace engine::ui {

// ---------------------------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------------------------
float Canvas::scaleFactor() const {
  const Application& a = engine::app();
  // At least 1 pixel each way, so the logarithms below stay finite when the screen reports a zero
  // size.
  float w = float(std::max(a.screenWidth(), 1)), h = float(std::max(a.screenHeight(), 1));
  float rw = referenceResolution.x > 0 ? referenceResolution.x : w;
  float rh = referenceResolution.y > 0 ? referenceResolution.y : h;
  float m = mathf::clamp01(matchWidthOrHeight);
  // Blending logarithms makes doubling and halving weigh the same. A 2560x720 screen with a
  // 1280x720 reference has the ratios 2 and 1: a match of 0.5 gives 2^0.5, about 1.41, while 0
  // gives 2 (width only) and 1 gives 1 (height only).
  float logW = std::log2(w / rw), logH = std::log2(h / rh);
  return std::exp2(logW + (logH - logW) * m);
}

namespace {
// Every canvas enabled since the list was last pruned (entries of disabled or destroyed ones
// are dropped when the list is read).
std::vector<Ref<Canvas>>& liveCanvases() {
  static std::vector<Ref<Canvas>> list;
  return list;
}
}  // namespace

void Canvas::onEnable() {
  auto& list = liveCanvases();
  // A canvas can be enabled again before canvases() prunes the list; a second entry would have it
  // laid out and drawn twice.
  if (std::find(list.begin(), list.end(), Ref<Canvas>(this)) == list.end()) list.emplace_back(this);
}

Vec2 Canvas::size() const {
  const Application& a = engine::app();
  float s = scaleFactor();
  return {float(a.screenWidth()) / s, float(a.screenHeight()) / s};
}

Rect RectTransform::rectIn(const Rect& p) const {
  // Canvas units, origin bottom-left (y up) inside this function.
  Vec2 amin{p.x + anchorMin.x * p.width, p.y + anchorMin.y * p.height};
  Vec2 amax{p.x + anchorMax.x * p.width, p.y + anchorMax.y * p.height};
  // With equal anchors sizeDelta is the size itself; with stretched ones it is added to the
  // anchors' span. For a parent 800 wide, anchors 0 and 1, sizeDelta -20 and a centred pivot, the
  // width is 780 and x is 400 - 390 = 10.
  Vec2 size{amax.x - amin.x + sizeDelta.x, amax.y - amin.y + sizeDelta.y};
  Vec2 pivotPos{amin.x + (amax.x - amin.x) * pivot.x + anchoredPosition.x,
                amin.y + (amax.y - amin.y) * pivot.y + anchoredPosition.y};
  return {pivotPos.x - size.x * pivot.x, pivotPos.y - size.y * pivot.y, size.x, size.y};
}

// The outermost canvas above (a canvas inside another is laid out as a rectangle of it).
Canvas* RectTransform::canvas() const {
  // Each canvas met on the way up replaces the one before, so the walk goes on to the root instead
  // of stopping at the first.
  Canvas* found = nullptr;
  for (Object* o = &object(); o; o = o->parent())
    if (auto* c = o->getComponent<Canvas>()) found = c;
  return found;
}

// The rectangle in canvas units (origin bottom-left) of `o` under canvas `c`.
static Rect canvasRect(const Object& o, const Canvas& c) {
  // The canvas ends the recursion with its full size; a RectTransform on it is not used. collect
  // treats a root canvas the same way.
  if (&o == &c.object()) {
    Vec2 s = c.size();
    return {0, 0, s.x, s.y};
  }
  Rect parent{0, 0, c.size().x, c.size().y};
  if (o.parent()) parent = canvasRect(*o.parent(), c);
  auto* rt = o.getComponent<RectTransform>();
  return rt ? rt->rectIn(parent) : parent;
}

static Rect toScreen(const Rect& r, float scale) {
  float h = float(engine::app().screenHeight());
  // Flips y by measuring the rectangle's top edge from the top of the screen: at height 720 and
  // scale 1, y 10 with height 50 gives 720 - 60 = 660.
  return {r.x * scale, h - (r.y + r.height) * scale, r.width * scale, r.height * scale};
}

std::optional<Rect> RectTransform::screenRect() const {
  Canvas* c = canvas();
  if (!c) return std::nullopt;
  return toScreen(canvasRect(object(), *c), c->scaleFactor());
}

std::string RectTransform::summary() const {
  auto r = screenRect();
  if (!r) return "no canvas";
  return fmt::format("rect={:.0f},{:.0f},{:.0f},{:.0f}", r->x, r->y, r->width, r->height);
}

// ---------------------------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------------------------
void detail::runBinding(const Binding& b, const Value& eventValue) {
  Object* o = b.target.get();
  if (!o) {
    log::warn("UI: a binding to \"{}\" has no target (destroyed?)", b.operation);
    return;
  }
  // monostate means the binding has no fixed argument. The event's value is then passed on, which
  // invoke fills in only for events with exactly one argument.
  const Value& arg = std::holds_alternative<std::monostate>(b.argument) ? eventValue : b.argument;
  if (o->sendMessage(b.operation, arg) == 0)
    log::warn("UI: nothing on \"{}\" offers \"{}\"", o->path(), b.operation);
}

// ---------------------------------------------------------------------------------------------
// Graphics
// ---------------------------------------------------------------------------------------------
static Color tinted(const Graphic& g) {
  // onRender sets the tint before it draws an object's graphics, so a selectable's state shows in
  // the same frame when both are on one object.
  return g.color * g.tint;
}

void Text::draw(gui::DrawList& list, const Rect& r, float scale) {
  gui::GuiStyle s;
  s.fontSize = fontSize * scale;
  s.textColor = tinted(*this);
  s.alignment = alignment;
  s.bold = bold;
  s.wordWrap = wordWrap;
  list.text(r, text, s);
}

std::string Text::summary() const {
  return "text=" + text;
}

const OperationTable* Text::operations() const {
  static const auto table = OperationTable::of<Text>({{"SetText", &Text::SetText}});
  return &table;
}

void Image::draw(gui::DrawList& list, const Rect& r, float) {
  const render::Texture* t = texture ? texture.get() : nullptr;
  Color c = tinted(*this);
  if (type == Type::Simple || fillAmount_ >= 1.0f) {
    list.image(r, t, c);
    return;
  }
  if (fillAmount_ <= 0) return;
  float f = fillAmount_;
  if (fillMethod == FillMethod::Horizontal) {
    float w = r.width * f;
    Rect part{fillOrigin ? r.x : r.x + r.width - w, r.y, w, r.height};
    // The texture is cropped along with the rectangle, not squeezed into it: a fill of 0.25 from
    // the right shows u from 0.75 to 1.
    float u0 = fillOrigin ? 0 : 1 - f, u1 = fillOrigin ? f : 1;
    list.image(part, t, c, {u0, 0}, {u1, 1});
  } else if (fillMethod == FillMethod::Vertical) {
    float h = r.height * f;
    // From the bottom: the lower part of the rectangle (v grows downwards).
    Rect part{r.x, fillOrigin ? r.y + r.height - h : r.y, r.width, h};
    float v0 = fillOrigin ? 1 - f : 0, v1 = fillOrigin ? 1 : f;
    list.image(part, t, c, {0, v0}, {1, v1});
  } else {
    // A fan from the centre, starting at the top, clockwise (or counter-clockwise).
    Vec2 c0 = r.center();
    int steps = std::max(2, int(std::ceil(64 * f)));
    std::vector<Vec2> pts{c0}, uvs{{0.5f, 0.5f}};
    for (int i = 0; i <= steps; ++i) {
      float a = 2 * mathf::kPi * f * float(i) / float(steps) * (fillOrigin ? 1.0f : -1.0f);
      Vec2 d{std::sin(a), -std::cos(a)};
      // Onto the rectangle's edge (a square fan squashed to the rectangle).
      float k = 1.0f / std::max(std::fabs(d.x), std::fabs(d.y));
      // Scales the longer component to 0.5, half the side of a unit square. At 45 degrees d is
      // (0.71, -0.71), k is 1.41 and e is (0.5, -0.5), the top-right corner. Using e for both
      // position and texture keeps the image in place.
      Vec2 e{d.x * k * 0.5f, d.y * k * 0.5f};
      pts.push_back({c0.x + e.x * r.width, c0.y + e.y * r.height});
      uvs.push_back({0.5f + e.x, 0.5f + e.y});
    }
    // The fan is convex only up to half a turn: draw it in slices.
    for (size_t i = 1; i + 1 < pts.size(); ++i)
      list.polygon({pts[0], pts[i], pts[i + 1]}, {uvs[0], uvs[i], uvs[i + 1]}, t, c);
  }
}

std::string Image::summary() const {
  return type == Type::Filled ? fmt::format("fill={}", fillAmount_) : std::string();
}

// ---------------------------------------------------------------------------------------------
// Selectables
// ---------------------------------------------------------------------------------------------
void Button::press() {
  if (isActiveAndEnabled() && interactable) onClick.invoke();
}

void Button::pointerUp(Vec2, const Rect&, bool inside) {
  if (inside) press();
}

std::string Button::summary() const {
  return interactable ? "" : "interactable=0";
}

void Slider::setValue(float v) {
  // NaN is unequal to itself: left in, it would get past the equality test below and fire the
  // event on each call.
  if (!(v == v)) v = minValue;
  float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  v = mathf::clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  // Stops a listener that sets the same value again from looping. value_ is stored before the
  // event runs, so listeners that read it see the new value.
  if (v == value_) return;
  value_ = v;
  onValueChanged.invoke(v);
}

float Slider::normalizedValue() const {
  return maxValue == minValue ? 0.0f : mathf::inverseLerp(minValue, maxValue, value_);
}

void Slider::setNormalizedValue(float t) {
  setValue(minValue + (maxValue - minValue) * mathf::clamp01(t));
}

// With r.y 100, height 200 and p.y 250, BottomToTop gives (300 - 250) / 200 = 0.25. Points outside
// give values beyond 0..1, which the slider and the scroll bar clamp later.
static float along(Direction d, Vec2 p, const Rect& r) {
  switch (d) {
    case Direction::LeftToRight:
      return r.width > 0 ? (p.x - r.x) / r.width : 0;
    case Direction::RightToLeft:
      return r.width > 0 ? (r.x + r.width - p.x) / r.width : 0;
    case Direction::BottomToTop:
      return r.height > 0 ? (r.y + r.height - p.y) / r.height : 0;
    case Direction::TopToBottom:
      return r.height > 0 ? (p.y - r.y) / r.height : 0;
  }
  return 0;
}

// The part of `r` from the direction's start covering fractions [t0, t1].
static Rect span(Direction d, const Rect& r, float t0, float t1) {
  // The reversed directions count from the far edge, so their part begins at 1 - t1. Equal
  // fractions give an empty rectangle at that point, which Slider::draw uses to place its handle.
  switch (d) {
    case Direction::LeftToRight:
      return {r.x + r.width * t0, r.y, r.width * (t1 - t0), r.height};
    case Direction::RightToLeft:
      return {r.x + r.width * (1 - t1), r.y, r.width * (t1 - t0), r.height};
    case Direction::BottomToTop:
      return {r.x, r.y + r.height * (1 - t1), r.width, r.height * (t1 - t0)};
    case Direction::TopToBottom:
      return {r.x, r.y + r.height * t0, r.width, r.height * (t1 - t0)};
  }
  return r;
}

void Slider::pointerDrag(Vec2 p, const Rect& r) {
  setNormalizedValue(along(direction, p, r));
}

void Slider::draw(gui::DrawList& list, const Rect& r, float) {
  bool vertical = direction == Direction::BottomToTop || direction == Direction::TopToBottom;
  Color k = interactable ? (pressed_ ? pressedColor : normalColor) : disabledColor;
  Rect track = vertical ? Rect{r.x + r.width * 0.3f, r.y, r.width * 0.4f, r.height}
                        : Rect{r.x, r.y + r.height * 0.3f, r.width, r.height * 0.4f};
  list.rect(track, trackColor * k);
  float t = normalizedValue();
  list.rect(span(direction, track, 0, t), fillColor * k);
  float hs = vertical ? r.width : r.height;
  // A square centred on the value's point, so at either end half of it lies past the bar: at the
  // start of a bar 20 high it reaches 10 pixels outside.
  Rect handle = vertical ? Rect{r.x, span(direction, r, t, t).y - hs * 0.5f, hs, hs}
                         : Rect{span(direction, r, t, t).x - hs * 0.5f, r.y, hs, hs};
  list.rect(handle, handleColor * k);
}

std::string Slider::summary() const {
  return fmt::format("value={}", value_);
}

void Scrollbar::setValue(float v) {
  if (!(v == v)) v = 0;
  v = mathf::clamp01(v);
  // N steps are N positions with N - 1 gaps: for 5 steps, 0.3 * 4 = 1.2 rounds to 1 and gives
  // 0.25. A single step would divide by zero.
  if (numberOfSteps > 1) v = std::round(v * float(numberOfSteps - 1)) / float(numberOfSteps - 1);
  if (v == value_) return;
  value_ = v;
  onValueChanged.invoke(v);
}

// The value that puts the handle's grabbed point under `p`.
float Scrollbar::valueAt(Vec2 p, const Rect& r) const {
  // The handle's start can travel only over the part it does not cover. With size 0.2, a handle
  // grabbed 0.05 from its start and dragged to 0.65 gives (0.65 - 0.05) / 0.8 = 0.75.
  float free = 1 - size_;
  if (free <= 0) return 0;
  return (along(direction, p, r) - grab_) / free;
}

void Scrollbar::pointerDown(Vec2 p, const Rect& r) {
  float t = along(direction, p, r);
  float start = value_ * (1 - size_);
  // On the handle: keep the grabbed point; elsewhere: centre the handle on the pointer.
  grab_ = (t >= start && t <= start + size_) ? t - start : size_ * 0.5f;
  // A press on the handle works out at about the current value, while one elsewhere makes the
  // handle jump. Later drags go on using the same grab_.
  setValue(valueAt(p, r));
}

void Scrollbar::pointerDrag(Vec2 p, const Rect& r) {
  setValue(valueAt(p, r));
}

void Scrollbar::draw(gui::DrawList& list, const Rect& r, float) {
  Color k = interactable ? (pressed_ ? pressedColor : normalColor) : disabledColor;
  list.rect(r, trackColor * k);
  float start = value_ * (1 - size_);
  list.rect(span(direction, r, start, start + size_), handleColor * k);
}

std::string Scrollbar::summary() const {
  return fmt::format("value={} size={}", value_, size_);
}

void InputField::activate() {
  if (interactable) focused_ = true;
}

void InputField::deactivate() {
  if (!focused_) return;
  focused_ = false;
  onEndEdit.invoke(text);
}

bool InputField::accepts(char c) const {
  if (static_cast<unsigned char>(c) < 0x20) return false;
  switch (contentType) {
    case ContentType::Standard:
      return true;
    case ContentType::IntegerNumber:
      return (c >= '0' && c <= '9') || (c == '-' && text.empty());
    case ContentType::DecimalNumber:
      return (c >= '0' && c <= '9') || (c == '-' && text.empty()) ||
             (c == '.' && text.find('.') == std::string::npos);
  }
  return false;
}

void InputField::type(std::string_view s) {
  // Compared at the end, so one call fires at most one event: an empty integer field given "1a2"
  // becomes "12" and fires once.
  std::string before = text;
  for (char c : s) {
    if (characterLimit > 0 && int(text.size()) >= characterLimit) break;
    if (accepts(c)) text.push_back(c);
  }
  if (text != before) onValueChanged.invoke(text);
}

void InputField::onUpdate() {
  if (!focused_) return;
  const Input& in = engine::input();
  // Typed text is handled before backspace and return, so characters from the same frame are part
  // of what onEndEdit reports.
  if (!in.inputString().empty()) type(in.inputString());
  if (in.getKeyDown("backspace") && !text.empty()) {
    // Drop one UTF-8 character.
    size_t n = text.size() - 1;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    // The loop has stepped back over continuation bytes (0x80 to 0xBF) to the lead byte. For "a"
    // followed by the bytes C3 A9, n goes from 2 to 1 and "a" remains.
    text.erase(n);
    onValueChanged.invoke(text);
  }
  if (in.getKeyDown("return")) deactivate();
}

void InputField::pointerUp(Vec2, const Rect&, bool inside) {
  if (inside) activate();
}

void InputField::draw(gui::DrawList& list, const Rect& r, float scale) {
  Color k = interactable ? normalColor : disabledColor;
  list.rect(r, backgroundColor * k);
  if (focused_) list.rectOutline(r, Color(0.95f, 0.65f, 0.15f, 1), 2);
  gui::GuiStyle s;
  s.fontSize = fontSize * scale;
  s.alignment = TextAnchor::MiddleLeft;
  bool empty = text.empty();
  s.textColor = empty ? Color(textColor.r, textColor.g, textColor.b, 0.5f) : textColor;
  float pad = 6 * scale;
  list.text({r.x + pad, r.y, r.width - 2 * pad, r.height}, empty ? placeholder : text, s);
}

std::string InputField::summary() const {
  return "text=" + text;
}

// ---------------------------------------------------------------------------------------------
// Layout groups and scroll views
// ---------------------------------------------------------------------------------------------
void LayoutGroup::apply(Vec2 size) {
  std::vector<RectTransform*> kids;
  for (Transform* c : transform().children())
    if (c->object().activeSelf())
      if (auto* rt = c->object().getComponent<RectTransform>()) kids.push_back(rt);
  int columns = 1;
  if (kind == Kind::Grid) {
    // n cells have n - 1 gaps, so one spacing is added to the width before dividing. The 1e-3
    // avoids a division by zero, and a minimum of one column keeps the modulo below defined.
    columns = constraintCount > 0
                  ? constraintCount
                  : std::max(1, int((size.x - paddingLeft - paddingRight + spacing.x) /
                                    std::max(cellSize.x + spacing.x, 1e-3f)));
  }
  float x = paddingLeft, y = paddingTop, extentX = 0, extentY = 0;
  for (size_t i = 0; i < kids.size(); ++i) {
    RectTransform* rt = kids[i];
    // With anchors and pivot at the parent's top-left corner, anchoredPosition is the offset of
    // the child's own top-left corner, and sizeDelta is its size.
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
  // The extent includes the leading padding but no trailing spacing. Two children 50 high in a
  // column, with spacing 10 and paddings of 5, reach 115 and give a height of 120.
  if (kind == Kind::Horizontal)
    self->sizeDelta.x = extentX + paddingRight;
  else
    self->sizeDelta.y = extentY + paddingBottom;
}

void ScrollRect::apply(Vec2 view) {
  RectTransform* c = content.get();
  if (!c) return;
  // A scroll bar overrides the stored position, so with one attached, writing normalizedPosition
  // alone has no lasting effect.
  if (Scrollbar* h = horizontalScrollbar.get()) normalizedPosition.x = h->value();
  if (Scrollbar* v = verticalScrollbar.get()) normalizedPosition.y = v->value();
  normalizedPosition = {mathf::clamp01(normalizedPosition.x), mathf::clamp01(normalizedPosition.y)};
  // The content's size: its own rectangle inside the viewport.
  Rect cr = c->rectIn({0, 0, view.x, view.y});
  float freeX = std::max(cr.width - view.x, 0.0f), freeY = std::max(cr.height - view.y, 0.0f);
  c->anchorMin = c->anchorMax = c->pivot = {0, 1};
  c->anchoredPosition = {horizontal ? -normalizedPosition.x * freeX : 0.0f,
                         vertical ? (1 - normalizedPosition.y) * freeY : 0.0f};
  if (Scrollbar* h = horizontalScrollbar.get())
    h->setSize(cr.width > 0 ? std::min(view.x / cr.width, 1.0f) : 1.0f);
  if (Scrollbar* v = verticalScrollbar.get())
    v->setSize(cr.height > 0 ? std::min(view.y / cr.height, 1.0f) : 1.0f);
}

void ScrollRect::scroll(Vec2 steps, Vec2 view) {
  RectTransform* c = content.get();
  if (!c) return;
  Rect cr = c->rectIn({0, 0, view.x, view.y});
  // The minimum keeps the divisions defined when the content fits. A wheel step then runs to an
  // end of the range, but apply finds no free space and nothing moves.
  float freeX = std::max(cr.width - view.x, 1e-3f), freeY = std::max(cr.height - view.y, 1e-3f);
  Vec2 n = normalizedPosition;
  if (horizontal) n.x = mathf::clamp01(n.x + steps.x * scrollSensitivity / freeX);
  if (vertical) n.y = mathf::clamp01(n.y + steps.y * scrollSensitivity / freeY);
  normalizedPosition = n;
  // The bars must follow, since apply reads the position back from them and would otherwise undo
  // the scroll.
  if (Scrollbar* h = horizontalScrollbar.get()) h->setValue(n.x);
  if (Scrollbar* v = verticalScrollbar.get()) v->setValue(n.y);
}

// ---------------------------------------------------------------------------------------------
// UiSystem
// ---------------------------------------------------------------------------------------------
namespace {

Rect intersect(const Rect& a, const Rect& b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  // Rectangles that do not meet give a size of 0, not a negative one; onRender skips elements with
  // such a clip.
  return {x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f)};
}

// Depth first in draw order; layout groups and scroll views place their children first.
void collect(Object& o, const Rect& parent, float scale, const Rect& clip,
             std::vector<UiSystem::Element>& out, bool isCanvasRoot) {
  if (!o.activeSelf()) return;
  Rect r = parent;
  if (!isCanvasRoot) {
    if (auto* rt = o.getComponent<RectTransform>()) r = rt->rectIn(parent);
  }
  Rect screen = toScreen(r, scale);
  // Added before its children, so they are drawn over it. The element keeps the clip from above;
  // only its descendants get the one narrowed by a scroll view.
  out.push_back({&o, screen, scale, clip});
  Rect childClip = clip;
  // apply writes the children's RectTransforms, so it has to run before the recursion reads them.
  for (LayoutGroup* g : o.getComponents<LayoutGroup>())
    if (g->enabled()) g->apply({r.width, r.height});
  for (ScrollRect* s : o.getComponents<ScrollRect>())
    if (s->enabled()) {
      // The content's own layout first, so its size is this frame's.
      if (RectTransform* c = s->content.get())
        for (LayoutGroup* g : c->object().getComponents<LayoutGroup>())
          if (g->enabled()) g->apply(Vec2{c->rectIn({0, 0, r.width, r.height}).width, 0});
      // Needs the content's size settled above, and must move the content before the loop below
      // visits it.
      s->apply({r.width, r.height});
      childClip = intersect(clip, screen);
    }
  for (Transform* c : o.transform().children())
    collect(c->object(), r, scale, childClip, out, false);
}

// Where an object comes in a walk of the scene (its root's place among the roots, then its
// place among its siblings on each level down).
std::vector<int> scenePlace(const Object& o, const std::vector<Object*>& roots) {
  // Vectors compare element by element, so sorting them gives a depth-first order: the third child
  // of the second root gets {1, 2}, and its own first child {1, 2, 0} comes after it.
  std::vector<int> place;
  const Object* top = &o;
  for (; top->parent(); top = top->parent()) place.push_back(top->transform().siblingIndex());
  place.push_back(int(std::find(roots.begin(), roots.end(), top) - roots.begin()));
  std::reverse(place.begin(), place.end());
  return place;
}

// The outermost active canvases, by sorting order and then in scene order.
std::vector<Canvas*> canvases() {
  auto& list = liveCanvases();
  // Disabled canvases leave the list here and return through onEnable. An enabled one on an
  // inactive object stays listed and is passed over below.
  std::erase_if(list, [](const Ref<Canvas>& c) { return !c || !c->enabled(); });
  std::vector<Canvas*> cs;
  // The search for an outer canvas starts at the parent, not at the canvas itself. Nested ones are
  // left out because collect reaches them as descendants.
  for (const auto& ref : list)
    if (Canvas* c = ref.get(); c->isActiveAndEnabled() &&
        !(c->object().parent() && c->object().parent()->getComponentInParent<Canvas>()))
      cs.push_back(c);
  if (cs.size() > 1) {
    const std::vector<Object*> roots = Engine::current()->roots();
    std::vector<std::pair<std::vector<int>, Canvas*>> keyed;
    for (Canvas* c : cs) keyed.emplace_back(scenePlace(c->object(), roots), c);
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
      if (a.second->sortingOrder != b.second->sortingOrder)
        return a.second->sortingOrder < b.second->sortingOrder;
      return a.first < b.first;
    });
    for (size_t i = 0; i < cs.size(); ++i) cs[i] = keyed[i].second;
  }
  return cs;
}

// The nearest live selectable on `o` or its ancestors up to the canvas.
Selectable* selectableOf(Object* o) {
  for (; o; o = o->parent()) {
    for (Selectable* s : o->getComponents<Selectable>())
      if (s->enabled()) return s;
    if (o->getComponent<Canvas>()) break;
  }
  return nullptr;
}

}  // namespace

// Elements run from back to front: onRender takes them forwards, hitTest and the wheel backwards.
// Although const, the call repositions children of layout groups and scrolled content through
// collect, so the rectangles are up to date but the scene's transforms may change.
std::vector<UiSystem::Element> UiSystem::layout() const {
  std::vector<Element> out;
  for (Canvas* c : canvases()) {
    Vec2 s = c->size();
    const Application& a = engine::app();
    Rect full{0, 0, float(a.screenWidth()), float(a.screenHeight())};
    collect(c->object(), {0, 0, s.x, s.y}, c->scaleFactor(), full, out, true);
  }
  return out;
}

Selectable* UiSystem::hitTest(Vec2 p) const {
  auto elements = layout();
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    if (!it->rect.contains(p) || !it->clip.contains(p)) continue;
    Object* o = it->object;
    bool hasSelectable = false;
    for (Selectable* s : o->getComponents<Selectable>()) hasSelectable |= s->enabled();
    bool blocks = false;
    for (Graphic* g : o->getComponents<Graphic>())
      blocks |= g->isActiveAndEnabled() && g->raycastTarget;
    if (!hasSelectable && !blocks) continue;
    // The search goes up from the object hit, so a press on an image inside a button reaches the
    // button.
    Selectable* s = selectableOf(o);
    if (s && s->isActiveAndEnabled()) {
      // A selectable that is not interactable neither takes nor stops the press: the elements
      // beneath it get their turn.
      if (s->interactable) return s;
      continue;  // passed over
    }
    if (blocks) return nullptr;
  }
  return nullptr;
}

static std::optional<Rect> rectOf(Selectable& s) {
  auto* rt = s.getComponent<RectTransform>();
  return rt ? rt->screenRect() : std::nullopt;
}

Selectable* UiSystem::pressedOn(int pointerId) const {
  // A press and its release can come in one frame, after which held_ has lost the entry;
  // downThisFrame_ keeps it until the next onInput.
  for (const auto* list : {&held_, &downThisFrame_})
    for (const Held& h : *list)
      if (h.pointerId == pointerId && h.target) return h.target.get();
  return nullptr;
}

void UiSystem::onInput() {
  downThisFrame_.clear();
  const Input& in = engine::input();
  float h = float(engine::app().screenHeight());
  auto topLeft = [h](Vec2 p) { return Vec2{p.x, h - p.y}; };
  // Something covers the whole screen and takes the pointer: nothing beneath it is pressed.
  if (in.pointerCaptured) {
    held_.clear();
    return;
  }
  // Drags of presses still held (before this frame's releases).
  for (Held& hd : held_) {
    Selectable* s = hd.target.get();
    if (!s) continue;
    Vec2 p = in.mousePosition();
    // Id 0 follows mousePosition(). Other ids are looked up among the touches, and a press whose
    // touch is not listed this frame gets no drag.
    if (hd.pointerId != 0) {
      bool found = false;
      for (const Touch& t : in.touches())
        if (t.id == hd.pointerId) {
          p = t.position;
          found = true;
        }
      if (!found) continue;
    }
    if (auto r = rectOf(*s)) s->pointerDrag(topLeft(p), *r);
  }
  // The wheel scrolls the innermost scroll view under the pointer.
  if (in.scrollDelta().sqrLength() > 0) {
    Vec2 p = topLeft(in.mousePosition());
    auto elements = layout();
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
      auto* sr = it->object->getComponent<ScrollRect>();
      if (!sr || !sr->isActiveAndEnabled() || !it->rect.contains(p) || !it->clip.contains(p))
        continue;
      sr->scroll(in.scrollDelta(), {it->rect.width / it->scale, it->rect.height / it->scale});
      break;
    }
  }
  for (const Input::Press& pr : in.presses()) {
    Vec2 p = topLeft(pr.position);
    if (pr.down) {
      // A new press ends the focus of input fields elsewhere.
      Selectable* s = hitTest(p);
      // Runs even when nothing was hit, so pressing empty space ends an edit too; the field that
      // was hit keeps its focus.
      for (InputField* f : engine::findAllOfType<InputField>())
        if (f != s) f->deactivate();
      if (!s) continue;
      std::erase_if(held_, [&](const Held& x) { return x.pointerId == pr.pointerId; });
      held_.push_back({pr.pointerId, Ref<Selectable>(s)});
      downThisFrame_.push_back({pr.pointerId, Ref<Selectable>(s)});
      s->pressed_ = true;
      if (auto r = rectOf(*s)) s->pointerDown(p, *r);
    } else {
      for (size_t i = 0; i < held_.size(); ++i) {
        if (held_[i].pointerId != pr.pointerId) continue;
        // Copied because the erase destroys the entry, which has to be gone from held_ before
        // pointerUp runs its listeners.
        Ref<Selectable> ref = held_[i].target;
        held_.erase(held_.begin() + long(i));
        Selectable* s = ref.get();
        if (!s) break;
        // Reset wherever the release happens, even if pointerUp is withheld below, so the pressed
        // colour does not stick.
        s->pressed_ = false;
        auto r = rectOf(*s);
        // A selectable disabled or made non-interactable during the press gets no pointerUp, hence
        // no click; a release outside is reported with `inside` false.
        if (r && s->isActiveAndEnabled() && s->interactable) s->pointerUp(p, *r, r->contains(p));
        break;
      }
    }
  }
}

void UiSystem::onRender() {
  auto elements = layout();
  list_.clear();
  const Application& app = engine::app();
  Rect full{0, 0, float(app.screenWidth()), float(app.screenHeight())};
  for (const Element& e : elements) {
    if (e.clip.width <= 0 || e.clip.height <= 0) continue;
    bool clipped = !(e.clip == full);
    if (clipped) list_.pushClip(e.clip);
    // State tints of selectables reach their target graphics.
    for (Selectable* s : e.object->getComponents<Selectable>()) {
      if (!s->isActiveAndEnabled()) continue;
      Graphic* g = s->targetGraphic.get();
      if (!g) g = e.object->getComponent<Graphic>();
      if (g)
        g->tint =
            !s->interactable ? s->disabledColor : (s->pressed() ? s->pressedColor : s->normalColor);
    }
    // Graphics come before the widgets' own parts, so a slider's track and handle lie over an
    // image on the same object.
    for (Graphic* g : e.object->getComponents<Graphic>())
      if (g->isActiveAndEnabled()) g->draw(list_, e.rect, e.scale);
    for (Selectable* s : e.object->getComponents<Selectable>())
      if (s->isActiveAndEnabled()) s->draw(list_, e.rect, e.scale);
    if (clipped) list_.popClip();
  }
  vertices_ = list_.vertexCount();
  list_.submit();
}

// ---------------------------------------------------------------------------------------------
// install
// ---------------------------------------------------------------------------------------------
UiSystem& install(Engine& engine) {
  gui::install(engine);
  if (auto* u = engine.subsystem<UiSystem>()) return *u;
  auto* u = engine.addSubsystem(std::make_unique<UiSystem>());
  // Static because addPointLocator is not given an engine: the locator is added once even if
  // install runs for several engines.
  static bool locatorAdded = false;
  if (!locatorAdded) {
    locatorAdded = true;
    engine::addPointLocator([](Object& o) -> std::optional<Vec2> {
      auto* rt = o.getComponent<RectTransform>();
      // screenRect also answers for inactive objects, so activity is tested here.
      if (!rt || !o.activeInHierarchy()) return std::nullopt;
      auto r = rt->screenRect();
      if (!r) return std::nullopt;
      return r->center();
    });
  }
  return *u;
}

UiSystem* system() {
  Engine* e = Engine::current();
  return e ? e->subsystem<UiSystem>() : nullptr;
}

}  // namespace engine::ui
