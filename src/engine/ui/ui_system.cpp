// The retained UI's module: the layout and its hit tests, the controller's focus, the input stage
// (drags, the wheel, presses), the drawing (and the layout it keeps for the next frame's input).
//
// Sections: layout and hit tests; the controller's focus; the input stage; drawing; install.
#include "engine/ui/ui_system.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/platform.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input_field.h"
#include "engine/ui/internal.h"
#include "engine/ui/layout_group.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/slider.h"

namespace engine::ui {

// ---------------------------------------------------------------------------------------------
// Layout and hit tests
// ---------------------------------------------------------------------------------------------
namespace {

Rect intersect(const Rect& a, const Rect& b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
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
  Rect screen = detail::toScreen(r, scale);
  out.push_back({&o, screen, scale, clip});
  Rect childClip = clip;
  // Every widget of every canvas, every frame: the components are walked in place (by index,
  // as a layout may add some) rather than copied into lists.
  const auto& comps = o.components();
  for (size_t i = 0; i < comps.size(); ++i)
    if (auto* g = dynamic_cast<LayoutGroup*>(comps[i].get()); g && g->enabled())
      g->apply({r.width, r.height});
  for (size_t i = 0; i < comps.size(); ++i)
    if (auto* s = dynamic_cast<ScrollRect*>(comps[i].get()); s && s->enabled()) {
      // The content's own layout first, so its size is this frame's.
      if (RectTransform* c = s->content.get())
        for (LayoutGroup* g : c->object().getComponents<LayoutGroup>())
          if (g->enabled()) g->apply(Vec2{c->rectIn({0, 0, r.width, r.height}).width, 0});
      s->apply({r.width, r.height});
      childClip = intersect(clip, screen);
    }
  for (Transform* c : o.transform().children())
    collect(c->object(), r, scale, childClip, out, false);
}

// Where an object comes in a walk of the scene (its root's place among the roots, then its
// place among its siblings on each level down).
std::vector<int> scenePlace(const Object& o, const std::vector<Object*>& roots) {
  std::vector<int> place;
  const Object* top = &o;
  for (; top->parent(); top = top->parent()) place.push_back(top->transform().siblingIndex());
  place.push_back(int(std::find(roots.begin(), roots.end(), top) - roots.begin()));
  std::reverse(place.begin(), place.end());
  return place;
}

// The outermost active canvases, by sorting order and then in scene order.
std::vector<Canvas*> canvases() {
  auto& list = detail::liveCanvases();
  std::erase_if(list, [](const Ref<Canvas>& c) { return !c || !c->enabled(); });
  std::vector<Canvas*> cs;
  for (const auto& ref : list)
    if (Canvas* c = ref.get();
        c->isActiveAndEnabled() &&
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

std::vector<UiSystem::Element> UiSystem::layout() const {
  ++layouts_;
  std::vector<Element> out;
  for (Canvas* c : canvases()) {
    Vec2 s = c->size();
    const Application& a = engine::app();
    Rect full{0, 0, float(a.screenWidth()), float(a.screenHeight())};
    collect(c->object(), {0, 0, s.x, s.y}, c->scaleFactor(), full, out, true);
  }
  return out;
}

namespace {
Selectable* hitTestIn(const std::vector<UiSystem::Element>& elements, Vec2 p) {
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    if (!it->rect.contains(p) || !it->clip.contains(p)) continue;
    Object* o = it->object;
    bool hasSelectable = false;
    for (Selectable* s : o->getComponents<Selectable>()) hasSelectable |= s->enabled();
    bool blocks = false;
    for (Graphic* g : o->getComponents<Graphic>())
      blocks |= g->isActiveAndEnabled() && g->raycastTarget;
    if (!hasSelectable && !blocks) continue;
    Selectable* s = selectableOf(o);
    if (s && s->isActiveAndEnabled()) {
      if (s->interactable) return s;
      continue;  // passed over
    }
    if (blocks) return nullptr;
  }
  return nullptr;
}
}  // namespace

Selectable* UiSystem::hitTest(Vec2 p) const {
  return hitTestIn(layout(), p);
}

// ---------------------------------------------------------------------------------------------
// The controller's focus
// ---------------------------------------------------------------------------------------------
std::vector<UiSystem::Target> UiSystem::focusTargets(const std::vector<Element>& elements) const {
  std::vector<Target> out;
  for (const Element& e : elements) {
    for (Selectable* s : e.object->getComponents<Selectable>()) {
      if (!s->isActiveAndEnabled() || !s->interactable || !s->navigable) continue;
      if (!dynamic_cast<Button*>(s) && !dynamic_cast<Slider*>(s)) continue;
      const Vec2 c = e.rect.center();
      // Reachable: a press on its middle would land on it (nothing covers it).
      if (e.clip.contains(c) && hitTestIn(elements, c) == s) out.push_back({s, e.rect});
      break;
    }
  }
  return out;
}

Selectable* UiSystem::focused() const {
  return engine::input().lastDevice() == InputDevice::Controller ? focus_.get() : nullptr;
}

void UiSystem::navigate(const Input& in) {
  if (in.lastDevice() != InputDevice::Controller) return;
  const auto& elements = drawn();
  const auto targets = focusTargets(elements);
  // B: the top-most reachable cancel button, wherever the focus is.
  if (in.getKeyDown("pad b"))
    for (auto it = targets.rbegin(); it != targets.rend(); ++it)
      if (auto* b = dynamic_cast<Button*>(it->selectable); b && b->cancel) {
        b->press();
        return;
      }
  const Target* current = nullptr;
  for (const Target& t : targets)
    if (t.selectable == focus_.get()) current = &t;
  const bool asked = in.getKeyDown("pad dpup") || in.getKeyDown("pad dpdown") ||
                     in.getKeyDown("pad dpleft") || in.getKeyDown("pad dpright") ||
                     in.getKeyDown("pad a");
  if (!current) {
    focus_ = {};
    if (!asked) return;
    // Where the focus starts: the reachable one nearest the middle of the screen.
    const Application& a = engine::app();
    const Vec2 mid{float(a.screenWidth()) * 0.5f, float(a.screenHeight()) * 0.5f};
    float best = 0;
    for (const Target& t : targets) {
      const float d = (t.rect.center() - mid).sqrLength();
      if (!current || d < best) {
        current = &t;
        best = d;
      }
    }
    if (!current) return;
    // The press that brings the focus up only shows it: nothing is moved or pressed blind.
    focus_ = Ref<Selectable>(current->selectable);
    return;
  }
  Selectable* s = current->selectable;
  Vec2 dir{};
  if (in.getKeyDown("pad dpup")) dir = {0, -1};  // screen y runs down
  if (in.getKeyDown("pad dpdown")) dir = {0, 1};
  if (in.getKeyDown("pad dpleft")) dir = {-1, 0};
  if (in.getKeyDown("pad dpright")) dir = {1, 0};
  if (auto* slider = dynamic_cast<Slider*>(s); slider && dir.x != 0) {
    slider->setValue(slider->value() + dir.x * (slider->maxValue - slider->minValue) / 20);
  } else if (dir.sqrLength() > 0) {
    // The nearest one that way, a sideways offset counting twice its distance: first among
    // those in line with it (their extents across the move overlap), else within 45 degrees.
    const Target* next = nullptr;
    float best = 0;
    const Rect& cr = current->rect;
    const Vec2 from = cr.center();
    for (const Target& t : targets) {
      if (t.selectable == s) continue;
      const Vec2 d = t.rect.center() - from;
      const float along = d.x * dir.x + d.y * dir.y;
      const float side = std::fabs(d.x * dir.y - d.y * dir.x);
      const Rect& tr = t.rect;
      const bool inLine = dir.x != 0 ? tr.y < cr.y + cr.height && cr.y < tr.y + tr.height
                                     : tr.x < cr.x + cr.width && cr.x < tr.x + tr.width;
      if (along <= 1 || (!inLine && side > along)) continue;
      const float score = along + 2 * side + (inLine ? 0.0f : 1e6f);
      if (!next || score < best) {
        next = &t;
        best = score;
      }
    }
    if (next) focus_ = Ref<Selectable>(next->selectable);
  }
  if (in.getKeyDown("pad a"))
    if (auto* b = dynamic_cast<Button*>(focus_.get())) b->press();
}

// ---------------------------------------------------------------------------------------------
// The input stage: drags, the wheel, presses
// ---------------------------------------------------------------------------------------------
static std::optional<Rect> rectOf(Selectable& s) {
  auto* rt = s.getComponent<RectTransform>();
  return rt ? rt->screenRect() : std::nullopt;
}

Selectable* UiSystem::pressedOn(int pointerId) const {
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
    const auto& elements = drawn();
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
      auto* sr = it->object->getComponent<ScrollRect>();
      if (!sr || !sr->isActiveAndEnabled() || !it->rect.contains(p) || !it->clip.contains(p))
        continue;
      sr->scroll(in.scrollDelta(), {it->rect.width / it->scale, it->rect.height / it->scale});
      break;
    }
  }
  navigate(in);
  for (const Input::Press& pr : in.presses()) {
    Vec2 p = topLeft(pr.position);
    if (pr.down) {
      // A new press ends the focus of input fields elsewhere.
      Selectable* s = hitTestIn(drawn(), p);
      const auto fields = detail::focusedFields();  // deactivating changes the list
      for (const Ref<InputField>& ref : fields)
        if (InputField* f = ref.get(); f && f != s && f->object().activeInHierarchy())
          f->deactivate();
      if (!s) continue;
      std::erase_if(held_, [&](const Held& x) { return x.pointerId == pr.pointerId; });
      held_.push_back({pr.pointerId, Ref<Selectable>(s)});
      downThisFrame_.push_back({pr.pointerId, Ref<Selectable>(s)});
      s->pressed_ = true;
      if (auto r = rectOf(*s)) s->pointerDown(p, *r);
    } else {
      for (size_t i = 0; i < held_.size(); ++i) {
        if (held_[i].pointerId != pr.pointerId) continue;
        Ref<Selectable> ref = held_[i].target;
        held_.erase(held_.begin() + long(i));
        Selectable* s = ref.get();
        if (!s) break;
        s->pressed_ = false;
        auto r = rectOf(*s);
        if (r && s->isActiveAndEnabled() && s->interactable) s->pointerUp(p, *r, r->contains(p));
        break;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------
void UiSystem::onRender() {
  auto elements = layout();
  list_.clear();
  const Application& app = engine::app();
  Rect full{0, 0, float(app.screenWidth()), float(app.screenHeight())};
  for (const Element& e : elements) {
    if (e.clip.width <= 0 || e.clip.height <= 0) continue;
    bool clipped = !(e.clip == full);
    if (clipped) list_.pushClip(e.clip);
    // The element's graphics and selectables, found in one walk of its components.
    graphics_.clear();
    selectables_.clear();
    for (const auto& c : e.object->components()) {
      if (auto* g = dynamic_cast<Graphic*>(c.get())) graphics_.push_back(g);
      if (auto* s = dynamic_cast<Selectable*>(c.get())) selectables_.push_back(s);
    }
    // State tints of selectables reach their target graphics.
    for (Selectable* s : selectables_) {
      if (!s->isActiveAndEnabled()) continue;
      Graphic* g = s->targetGraphic.get();
      if (!g && !graphics_.empty()) g = graphics_.front();
      if (g)
        g->tint =
            !s->interactable ? s->disabledColor : (s->pressed() ? s->pressedColor : s->normalColor);
    }
    for (Graphic* g : graphics_)
      if (g->isActiveAndEnabled()) g->draw(list_, e.rect, e.scale);
    for (Selectable* s : selectables_)
      if (s->isActiveAndEnabled()) s->draw(list_, e.rect, e.scale);
    if (clipped) list_.popClip();
  }
  // The controller's focus: a frame around the focused widget, over everything.
  if (Selectable* f = focused())
    for (const Element& e : elements)
      if (e.object == &f->object()) {
        const float pad = 4 * e.scale, w = std::max(2.0f, 3 * e.scale);
        const Rect r{e.rect.x - pad, e.rect.y - pad, e.rect.width + 2 * pad,
                     e.rect.height + 2 * pad};
        list_.rectOutline(r, Color(1.0f, 0.82f, 0.25f, 1), w);
        break;
      }
  vertices_ = list_.vertexCount();
  list_.submit();
  keepDrawn(std::move(elements));
}

void UiSystem::keepDrawn(std::vector<Element> elements) {
  drawn_ = std::move(elements);
  drawnObjects_.clear();
  drawnObjects_.reserve(drawn_.size());
  for (const Element& e : drawn_) drawnObjects_.emplace_back(e.object);
  const Application& a = engine::app();
  drawnWidth_ = a.screenWidth();
  drawnHeight_ = a.screenHeight();
  drawnObjectCount_ = Engine::current()->objectCount();
  drawnValid_ = true;
}

const std::vector<UiSystem::Element>& UiSystem::drawn() {
  const Application& a = engine::app();
  if (!drawnValid_ || a.screenWidth() != drawnWidth_ || a.screenHeight() != drawnHeight_ ||
      Engine::current()->objectCount() != drawnObjectCount_)
    keepDrawn(layout());
  // Elements destroyed since (by a press handler, say) are no longer there to press.
  size_t kept = 0;
  for (size_t i = 0; i < drawn_.size(); ++i)
    if (drawnObjects_[i]) {
      drawn_[kept] = drawn_[i];
      drawnObjects_[kept] = drawnObjects_[i];
      ++kept;
    }
  drawn_.resize(kept);
  drawnObjects_.resize(kept);
  return drawn_;
}

// ---------------------------------------------------------------------------------------------
// install
// ---------------------------------------------------------------------------------------------
UiSystem& install(Engine& engine) {
  gui::install(engine);
  if (auto* u = engine.subsystem<UiSystem>()) return *u;
  auto* u = engine.addSubsystem(std::make_unique<UiSystem>());
  static bool locatorAdded = false;
  if (!locatorAdded) {
    locatorAdded = true;
    engine::addPointLocator([](Object& o) -> std::optional<Vec2> {
      auto* rt = o.getComponent<RectTransform>();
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
