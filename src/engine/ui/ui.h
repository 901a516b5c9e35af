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
// Layout groups place their children in a row, a column or a grid (the container of buttons
// made at run time); a scroll view shows part of its content, clipped to its rectangle,
// positioned by its scroll bars and the mouse wheel.
//
// Sections: Canvas and RectTransform; events; graphics (Text, Image, Panel); selectables
// (Button, Slider, Scrollbar, InputField); layout groups and scroll views; UiSystem.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/subsystem.h"
#include "engine/gui/gui.h"

namespace engine {
class Engine;
}

namespace engine::ui {

using gui::Rect;
using gui::TextAnchor;

// ---------------------------------------------------------------------------------------------
// Canvas and RectTransform
// ---------------------------------------------------------------------------------------------
class Canvas : public Behaviour {
 public:
  Vec2 referenceResolution{1280, 720};
  float matchWidthOrHeight = 0.5f;  // [Limit: 0..1]
  int sortingOrder = 0;             // higher draws later (on top)
  // Screen pixels per canvas unit.
  float scaleFactor() const;
  // Size in canvas units.
  Vec2 size() const;
  // Kept in a list of live canvases while enabled (the UI never walks the scene for them).
  void onEnable() override;
};

class RectTransform : public Behaviour {
 public:
  Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0, 0};  // [canvas units]
  Vec2 sizeDelta{100, 100};     // [canvas units]

  // Fills the parent (anchors 0..1, no margins).
  void stretch() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    sizeDelta = {0, 0};
    anchoredPosition = {0, 0};
  }
  // This rectangle in the parent's (canvas units, origin bottom-left), given the parent's.
  Rect rectIn(const Rect& parent) const;
  // On screen [pixels, origin top-left]; nothing when it is not under a canvas.
  std::optional<Rect> screenRect() const;
  Canvas* canvas() const;
  std::string summary() const override;
};

// ---------------------------------------------------------------------------------------------
// Events: bindings made by scene content (an object and an operation name, with an optional
// argument) and callbacks added at run time; invoking runs the bindings, then the callbacks.
// ---------------------------------------------------------------------------------------------
struct Binding {
  Ref<Object> target;
  std::string operation;
  Value argument;  // fixed argument (empty: the event's own value, if any)
};

template <typename... Args>
class Event {
 public:
  using Callback = std::function<void(Args...)>;
  void addBinding(Object* target, std::string operation, Value argument = {}) {
    bindings.push_back({Ref<Object>(target), std::move(operation), std::move(argument)});
  }
  void addListener(Callback c) { listeners_.push_back(std::move(c)); }
  void removeAllListeners() { listeners_.clear(); }
  size_t listenerCount() const { return listeners_.size(); }
  void invoke(Args... args) const;

  std::vector<Binding> bindings;

 private:
  std::vector<Callback> listeners_;
};

namespace detail {
void runBinding(const Binding& b, const Value& eventValue);
}

template <typename... Args>
void Event<Args...>::invoke(Args... args) const {
  Value v;
  if constexpr (sizeof...(Args) == 1) v = Value(args...);
  auto bs = bindings;  // a binding may change the event
  for (const auto& b : bs) detail::runBinding(b, v);
  auto ls = listeners_;
  for (const auto& l : ls) l(args...);
}

// ---------------------------------------------------------------------------------------------
// Graphics
// ---------------------------------------------------------------------------------------------
class Graphic : public Behaviour {
 public:
  Color color = Color::white();
  bool raycastTarget = true;
  // Draws into `list` within `r` [pixels, origin top-left]; scale: pixels per canvas unit.
  virtual void draw(gui::DrawList& list, const Rect& r, float scale) = 0;
  // Colour tint from the selectable that drives this graphic (pressed, disabled).
  Color tint = Color::white();
};

class Text : public Graphic {
 public:
  Text() { raycastTarget = false; }
  std::string text;
  float fontSize = 14;  // [canvas units]
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool bold = false;
  bool wordWrap = true;
  void draw(gui::DrawList& list, const Rect& r, float scale) override;
  std::string summary() const override;
  const OperationTable* operations() const override;
  void SetText(const std::string& t) { text = t; }
};

class Image : public Graphic {
 public:
  enum class Type { Simple, Filled };
  enum class FillMethod { Horizontal, Vertical, Radial360 };
  render::TextureRef texture;  // nullptr: plain colour
  Type type = Type::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  // Horizontal: from the left (else the right); vertical: from the bottom (else the top);
  // radial: from the top, clockwise (else counter-clockwise).
  bool fillOrigin = true;

  float fillAmount() const { return fillAmount_; }
  // Held in [0, 1] (NaN reads as 0).
  void setFillAmount(float v) { fillAmount_ = v == v ? mathf::clamp01(v) : 0.0f; }
  void draw(gui::DrawList& list, const Rect& r, float scale) override;
  std::string summary() const override;

 private:
  float fillAmount_ = 1;
};

// A backdrop: an image with the panel's default colour.
class Panel : public Image {
 public:
  Panel() { color = Color(1, 1, 1, 0.39f); }
};

// ---------------------------------------------------------------------------------------------
// Selectables
// ---------------------------------------------------------------------------------------------
class Selectable : public Behaviour {
 public:
  bool interactable = true;
  // The graphic tinted by the state (default: the first graphic on the object).
  Ref<Graphic> targetGraphic;
  Color normalColor = Color::white();
  Color pressedColor = Color(0.78f, 0.78f, 0.78f, 1);
  Color disabledColor = Color(0.78f, 0.78f, 0.78f, 0.5f);

  bool pressed() const { return pressed_; }
  // Pointer calls from the UI (positions [pixels, origin top-left]).
  virtual void pointerDown(Vec2 /*p*/, const Rect& /*r*/) {}
  virtual void pointerDrag(Vec2 /*p*/, const Rect& /*r*/) {}
  virtual void pointerUp(Vec2 /*p*/, const Rect& /*r*/, bool /*inside*/) {}
  // Draws the widget's own parts (sliders, scroll bars, fields); buttons draw nothing.
  virtual void draw(gui::DrawList& /*list*/, const Rect& /*r*/, float /*scale*/) {}
  void onDisable() override { pressed_ = false; }

 protected:
  friend class UiSystem;
  bool pressed_ = false;
};

class Button : public Selectable {
 public:
  Event<> onClick;
  // As a release over the button would (when active and interactable).
  void press();
  void pointerUp(Vec2 p, const Rect& r, bool inside) override;
  std::string summary() const override;
};

enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider : public Selectable {
 public:
  float minValue = 0, maxValue = 1;
  bool wholeNumbers = false;
  Direction direction = Direction::LeftToRight;
  Event<float> onValueChanged;
  Color trackColor = Color(0.2f, 0.2f, 0.2f, 0.9f);
  Color fillColor = Color(0.95f, 0.65f, 0.15f, 1);
  Color handleColor = Color::white();

  float value() const { return value_; }
  // Held in [minValue, maxValue] (rounded when wholeNumbers); onValueChanged fires on a change.
  void setValue(float v);
  float normalizedValue() const;
  void setNormalizedValue(float t);
  void pointerDown(Vec2 p, const Rect& r) override { pointerDrag(p, r); }
  void pointerDrag(Vec2 p, const Rect& r) override;
  void draw(gui::DrawList& list, const Rect& r, float scale) override;
  std::string summary() const override;

 private:
  float value_ = 0;
};

class Scrollbar : public Selectable {
 public:
  Direction direction = Direction::LeftToRight;
  int numberOfSteps = 0;  // 0 or 1: continuous
  Event<float> onValueChanged;
  Color trackColor = Color(0.2f, 0.2f, 0.2f, 0.9f);
  Color handleColor = Color(0.85f, 0.85f, 0.85f, 1);

  float value() const { return value_; }
  void setValue(float v);  // held in [0, 1], snapped to the steps
  float size() const { return size_; }
  void setSize(float s) { size_ = s == s ? mathf::clamp01(s) : 0.0f; }
  void pointerDown(Vec2 p, const Rect& r) override;
  void pointerDrag(Vec2 p, const Rect& r) override;
  void draw(gui::DrawList& list, const Rect& r, float scale) override;
  std::string summary() const override;

 private:
  float valueAt(Vec2 p, const Rect& r) const;
  float value_ = 0, size_ = 0.2f, grab_ = 0;
};

class InputField : public Selectable {
 public:
  enum class ContentType { Standard, IntegerNumber, DecimalNumber };
  std::string text;
  std::string placeholder;
  int characterLimit = 0;  // 0: none
  ContentType contentType = ContentType::Standard;
  float fontSize = 14;
  Color textColor = Color::black();
  Color backgroundColor = Color::white();
  Event<std::string> onValueChanged, onEndEdit;

  bool isFocused() const { return focused_; }
  void activate();
  void deactivate();
  // Adds typed text (refused characters are dropped) and handles backspace / return.
  void onUpdate() override;
  void pointerUp(Vec2 p, const Rect& r, bool inside) override;
  void draw(gui::DrawList& list, const Rect& r, float scale) override;
  std::string summary() const override;
  // Appends text as typing would.
  void type(std::string_view s);

 private:
  bool accepts(char c) const;
  bool focused_ = false;
};

// ---------------------------------------------------------------------------------------------
// Layout groups and scroll views (applied by the UI before each hit test and draw)
// ---------------------------------------------------------------------------------------------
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

// A scroll view: on the viewport object; `content` (a child) is moved so that the part the
// scroll bars (or normalizedPosition) select shows. Vertical value 1 shows the top, horizontal
// value 0 the left end. Children are clipped to the viewport and pressed only inside it.
class ScrollRect : public Behaviour {
 public:
  Ref<RectTransform> content;
  bool horizontal = false, vertical = true;
  Ref<Scrollbar> horizontalScrollbar, verticalScrollbar;
  float scrollSensitivity = 30;   // [canvas units per wheel step]
  Vec2 normalizedPosition{0, 1};  // used without scroll bars; held in [0, 1]
  // Moves the content for a viewport of this size [canvas units]; sizes the scroll bars' handles.
  void apply(Vec2 viewSize);
  // Scrolls by wheel steps (positive: up / right).
  void scroll(Vec2 steps, Vec2 viewSize);
};

// ---------------------------------------------------------------------------------------------
// UiSystem: hit tests in the input stage, draws in the render stage
// ---------------------------------------------------------------------------------------------
class UiSystem : public Subsystem {
 public:
  const char* name() const override { return "ui"; }
  int order() const override { return 100; }  // after the 3D view
  void onInput() override;
  void onRender() override;

  // One placed element, in draw order.
  struct Element {
    Object* object;
    Rect rect;  // [pixels, origin top-left]
    float scale;
    Rect clip;  // what of it shows and takes presses (scroll views clip their content)
  };
  // The active elements of every canvas, in draw order (computed now).
  std::vector<Element> layout() const;
  // The selectable a press at `p` [pixels, origin top-left] would reach, or nullptr.
  Selectable* hitTest(Vec2 p) const;
  size_t lastVertexCount() const { return vertices_; }
  // The selectable the pointer is pressed on this frame: held since an earlier frame, or
  // pressed down in this one (also when already let go again); nullptr for none.
  Selectable* pressedOn(int pointerId) const;

 private:
  struct Held {
    int pointerId;
    Ref<Selectable> target;
  };
  std::vector<Held> held_;
  std::vector<Held> downThisFrame_;
  gui::DrawList list_;
  size_t vertices_ = 0;
};

// Adds the UI (and the GUI it draws text with) and the "press PATH" locator of widgets.
UiSystem& install(Engine& engine);
UiSystem* system();

}  // namespace engine::ui
