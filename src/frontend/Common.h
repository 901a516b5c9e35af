// Pieces every front-end screen shares: the click-sound family, the one-shot sound objects it
// clones, switching optional scene objects, and the little "show / hide" switch that scene
// bindings use for panels.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/ui/ui.h"

namespace frontend {

// Clones `sound` at `where` with no rotation (a root object that plays on awake and removes
// itself, see OneShotSound). Nothing happens when the template is not set.
void playSoundAt(const engine::TemplateRef& sound, const engine::Transform& where);
// The interface click sounds: as playSoundAt, only while GlobalValue.SoundHandler is 0.
void clickSound(const engine::TemplateRef& sound, const engine::Transform& where);

// On a cloned sound object: removes the object once its audio source has finished (real time:
// a click still ends while the game stands at time scale 0).
class OneShotSound : public engine::Behaviour {
 public:
  void onUpdate() override;

 private:
  int frames_ = 0;
};

// Sets an optional scene object's activation (absent objects are skipped).
void setActive(const engine::Ref<engine::Object>& o, bool active);
// Sets an optional label's text.
void setText(const engine::Ref<engine::ui::Text>& t, const std::string& text);

// Shows or hides its own object when a binding asks ("Show", "Hide", "Toggle"): what a scene
// editor binds a close button of a window to.
class ActiveSwitch : public engine::Behaviour {
 public:
  void Show() { object().setActive(true); }
  void Hide() { object().setActive(false); }
  void Toggle() { object().setActive(!object().activeSelf()); }
  const engine::OperationTable* operations() const override;
};

}  // namespace frontend

namespace frontend {

// Lays its active children (RectTransforms) out in a row from the left edge, `spacing` apart
// (inactive ones take no room), and slides the row by the scroll bar's value so that 0 shows the
// start and 1 the end. A row that fits the view is centred when `centreWhenFits` is set.
class ScrollRow : public engine::Behaviour {
 public:
  engine::Ref<engine::ui::Scrollbar> bar;
  float spacing = 24;      // [canvas units]
  float padding = 40;      // before the first and after the last child [canvas units]
  float viewWidth = 1280;  // visible width [canvas units]; the canvas's when under one
  bool centreWhenFits = false;

  void onLateUpdate() override;
  // Width of the laid-out row [canvas units].
  float contentWidth() const;
};

}  // namespace frontend

namespace frontend {

// Menus are worked with the pointer: when a screen starts, the cursor is freed and shown again
// (a mission may have locked and hidden it).
class FreeCursor : public engine::Behaviour {
 public:
  void onStart() override {
    engine::app().cursorLocked = false;
    engine::app().cursorVisible = true;
  }
};

}  // namespace frontend

namespace frontend {

// Keeps `target` shown exactly while `source` is (after all updates of the frame): a badge that
// follows a button or a model, without the screen's controller knowing about it.
class MirrorActive : public engine::Behaviour {
 public:
  engine::Ref<engine::Object> source, target;
  void onLateUpdate() override {
    engine::Object* s = source.get();
    engine::Object* t = target.get();
    if (s && t && t->activeSelf() != s->activeSelf()) t->setActive(s->activeSelf());
  }
};

// Keeps `target` shown exactly while `source` cannot be pressed (after all updates of the frame):
// an unlock button that gives way once what it unlocks is open.
class ShowWhileNotInteractable : public engine::Behaviour {
 public:
  engine::Ref<engine::ui::Selectable> source;
  engine::Ref<engine::Object> target;
  void onLateUpdate() override {
    engine::ui::Selectable* s = source.get();
    engine::Object* t = target.get();
    if (s && t && t->activeSelf() == s->interactable) t->setActive(!s->interactable);
  }
};

}  // namespace frontend

namespace engine::render {
class Camera;
}

namespace frontend {

// Sizes its own rectangle, centred in its parent, to the picture's shape (width / height):
// `Cover` fills the parent and lets the overflow fall off its edges (a backdrop), `Contain`
// fits inside it (a picture in a frame). The shape is `aspect`, or the image's texture when 0.
class KeepAspect : public engine::Behaviour {
 public:
  enum class Mode { Cover, Contain };
  Mode mode = Mode::Cover;
  float aspect = 0;

  void onStart() override { fit(); }
  void onLateUpdate() override { fit(); }
  void fit();
};

// Keeps `camera` drawing into the screen rectangle of `area`, a rectangle of the UI: a 3D
// display laid out with the UI around it, so both scale together on every screen shape.
class StageViewport : public engine::Behaviour {
 public:
  engine::Ref<engine::ui::RectTransform> area;
  engine::Ref<engine::render::Camera> camera;

  void onStart() override { fit(); }
  void onLateUpdate() override { fit(); }
  void fit();
};

// Keeps an orthographic `camera` showing a picture `aspect` wide per unit of height (centred
// on the camera, one world unit high) edge to edge over the whole view: the overflow is cut.
class CoverCamera : public engine::Behaviour {
 public:
  engine::Ref<engine::render::Camera> camera;
  float aspect = 16.0f / 9.0f;

  void onStart() override { fit(); }
  void onLateUpdate() override { fit(); }
  void fit();
};

// Shows a slider's value in `text`: value × `scale` with `decimals` places and `unit` after it.
class SliderReadout : public engine::Behaviour {
 public:
  engine::Ref<engine::ui::Slider> slider;
  engine::Ref<engine::ui::Text> text;
  float scale = 1;
  int decimals = 0;
  std::string unit;

  void onStart() override { show(); }
  void onLateUpdate() override { show(); }
  void show();
  // The text for `value`.
  std::string format(float value) const;
};

}  // namespace frontend
