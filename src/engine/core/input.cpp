// The input of a frame: the default bindings, controllers, the frame's events, then what
// behaviours ask (keys, bindings and their labels, buttons, axes, the mouse).
//
// Sections: the default bindings; controllers; the frame's events; keys and bindings; buttons,
// axes and the mouse.
#include "engine/core/input.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/core/log.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// The default bindings
// ---------------------------------------------------------------------------------------------
Input::Input() {
  // An action may share a key with another: left shift is both Fire3 and Run. The first key of a
  // list is the one bindingLabel shows. Names ending in + or - are the two halves of an axis,
  // which getAxis joins.
  bindings_ = {
      {"Horizontal+", {"d", "right"}},
      {"Horizontal-", {"a", "left"}},
      {"Vertical+", {"w", "up"}},
      {"Vertical-", {"s", "down"}},
      {"Jump", {"space"}},
      {"Fire1", {"mouse 0", "left ctrl"}},
      {"Fire2", {"mouse 1"}},
      {"Fire3", {"mouse 2", "left shift"}},
      {"Cancel", {"escape"}},
      {"Submit", {"return"}},
      {"Run", {"left shift"}},
      {"Reload", {"r"}},
      {"NextWeapon", {"q"}},
      {"Pause", {"escape", "p"}},
      {"Briefing", {"tab"}},
  };
  // These names carry the "pad " prefix that applyPad puts before a controller's button or
  // trigger. Movement has no entry here because getAxis reads the left stick directly.
  padBindings_ = {
      {"Jump", {"pad a"}},        {"Fire1", {"pad righttrigger"}}, {"Fire2", {"pad lefttrigger"}},
      {"Run", {"pad leftstick"}}, {"Reload", {"pad x"}},           {"NextWeapon", {"pad y"}},
      {"Pause", {"pad start"}},   {"Briefing", {"pad back"}},      {"Cancel", {"pad b"}},
      {"Submit", {"pad a"}},
  };
}

// ---------------------------------------------------------------------------------------------
// Controllers
// ---------------------------------------------------------------------------------------------
namespace {
// A trigger counts as a pulled key past this, and as let go again below the lower mark (so a
// finger resting near the middle does not chatter).
constexpr float kTriggerOn = 0.5f, kTriggerOff = 0.35f;
// A stick pushed this far (or a trigger pulled) means the player is using the controller.
constexpr float kPadActivity = 0.5f;
}  // namespace

// Shapes the stick's length and keeps its direction, so the dead zone is a circle rather than a
// cross. With a dead zone of 0.2, an outer zone of 0.8 and an exponent of 2, a push of 0.5 is
// halfway between them and comes out as 0.25.
Vec2 Input::stickValue(Vec2 raw, const StickShape& shape) {
  if (!std::isfinite(raw.x) || !std::isfinite(raw.y)) return {};
  const float m = raw.length();
  const float dead = std::clamp(shape.deadZone, 0.0f, 0.9f);
  // The outer edge stays at least 0.01 beyond the dead zone, so the division below never meets
  // zero. Capping the dead zone at 0.9 keeps these limits in order.
  const float outer = std::clamp(shape.outerZone, dead + 0.01f, 1.0f);
  // Also catches a centred stick, whose zero length would otherwise be a divisor below.
  if (m <= dead) return {};
  const float t = std::clamp((m - dead) / (outer - dead), 0.0f, 1.0f);
  const float k = std::pow(t, std::max(shape.exponent, 0.1f));
  return raw / m * k;
}

// The pointer is into pads_, so it holds only until a controller is added or removed.
Input::Pad* Input::pad(int id) {
  for (Pad& p : pads_)
    if (p.id == id) return &p;
  return nullptr;
}

// Among several controllers the largest deflection wins, with its sign kept: 0.2 and -0.7 give
// -0.7. An axis that has not been reported counts as 0.
float Input::padAxis(std::string_view axis) const {
  float best = 0;
  for (const Pad& p : pads_) {
    auto it = p.axes.find(std::string(axis));
    if (it != p.axes.end() && std::fabs(it->second) > std::fabs(best)) best = it->second;
  }
  return best;
}

std::vector<std::string> Input::controllerNames() const {
  std::vector<std::string> names;
  for (const Pad& p : pads_) names.push_back(p.name);
  return names;
}

// A controller's key went down or up; the engine's key is held while any controller holds it.
void Input::padKey(int id, const std::string& key, bool down) {
  Pad* p = pad(id);
  if (!p) return;
  if (down) {
    // A repeated press from the same controller stops here. The next line records a press for the
    // frame only if no other source already holds the key.
    if (!p->held.insert(key).second) return;
    if (held_.insert(key).second) down_.insert(key);
    return;
  }
  if (!p->held.erase(key)) return;
  // Another controller still holding the key keeps it down, so no release is reported yet.
  for (const Pad& o : pads_)
    if (o.held.count(key)) return;
  if (held_.erase(key)) up_.insert(key);
}

void Input::applyPad(const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::Kind::PadAdded:
      if (pad(e.pointerId)) return;
      pads_.push_back({e.pointerId, e.key.empty() ? "Controller" : e.key, {}, {}});
      log::info("Controller connected: {}", pads_.back().name);
      return;
    case InputEvent::Kind::PadRemoved: {
      Pad* p = pad(e.pointerId);
      if (!p) return;
      // Whatever it held is let go; its sticks no longer count.
      const auto keys = p->held;
      // The loop walks a copy because padKey erases from the controller's own set. Going through
      // padKey also keeps a key held if a second controller still has it.
      for (const std::string& k : keys) padKey(e.pointerId, k, false);
      log::info("Controller disconnected: {}", p->name);
      // This invalidates p, so the name has to be logged first.
      std::erase_if(pads_, [&](const Pad& x) { return x.id == e.pointerId; });
      if (pads_.empty() && lastDevice_ == InputDevice::Controller)
        lastDevice_ = InputDevice::KeyboardMouse;
      return;
    }
    case InputEvent::Kind::PadButtonDown:
    case InputEvent::Kind::PadButtonUp: {
      if (!pad(e.pointerId)) return;
      const bool down = e.kind == InputEvent::Kind::PadButtonDown;
      padKey(e.pointerId, "pad " + e.key, down);
      if (down) lastDevice_ = InputDevice::Controller;
      return;
    }
    case InputEvent::Kind::PadAxis: {
      Pad* p = pad(e.pointerId);
      if (!p) return;
      const bool trigger = e.key == "lefttrigger" || e.key == "righttrigger";
      // A non-finite reading counts as centred. Triggers are then limited to [0, 1] and sticks to
      // [-1, 1].
      float v = std::isfinite(e.delta.x) ? e.delta.x : 0.0f;
      v = std::clamp(v, trigger ? 0.0f : -1.0f, 1.0f);
      p->axes[e.key] = v;
      if (std::fabs(v) >= kPadActivity) lastDevice_ = InputDevice::Controller;
      if (trigger) {
        const std::string key = "pad " + e.key;
        // Between the two marks nothing changes: a trigger rising to 0.4 is not yet pressed, but
        // one falling from 0.6 to 0.4 is still held. Repeated calls past a mark are harmless,
        // since padKey ignores a state it already has.
        if (v >= kTriggerOn) padKey(e.pointerId, key, true);
        if (v < kTriggerOff) padKey(e.pointerId, key, false);
      }
      return;
    }
    default:
      return;
  }
}

// ---------------------------------------------------------------------------------------------
// The frame's events
// ---------------------------------------------------------------------------------------------
void Input::queue(InputEvent e) {
  // Nothing changes until beginFrame applies the queue, so what behaviours read stays steady
  // during a frame.
  queued_.push_back(std::move(e));
}

// Clears what lasts a single frame before applying the queued events, which fill it again. Held
// keys, stick positions and the pointer position carry over, since they change only when an event
// says so.
void Input::beginFrame() {
  down_.clear();
  up_.clear();
  presses_.clear();
  mouseDelta_ = {};
  scroll_ = {};
  text_.clear();
  // Touches that ended last frame go; the rest are stationary until moved.
  std::erase_if(touches_, [](const Touch& t) { return t.phase == Touch::Phase::Ended; });
  for (Touch& t : touches_) {
    t.phase = Touch::Phase::Stationary;
    t.deltaPosition = {};
  }
  applyQueued();
}

namespace {
// Mouse motion longer than this in one event [pixels] means the player took up the mouse (a
// nudge of the desk does not hide the controller's names).
constexpr float kMouseActivity = 3;
}  // namespace

void Input::applyQueued() {
  auto events = std::move(queued_);
  queued_.clear();
  for (const InputEvent& e : events) {
    switch (e.kind) {
      case InputEvent::Kind::KeyDown:
        // Key repeat sends further KeyDown events, but only the first insertion counts as a press.
        // A tap that starts and ends in one batch lands in both down_ and up_, so it is seen
        // although the key is no longer held.
        if (held_.insert(e.key).second) down_.insert(e.key);
        lastDevice_ = InputDevice::KeyboardMouse;
        break;
      case InputEvent::Kind::KeyUp:
        if (held_.erase(e.key)) up_.insert(e.key);
        break;
      // Pointer 0 is the mouse and other ids are touches. Both move mousePosition_ and record a
      // press, but only pointer 0 drives the "mouse 0" key.
      case InputEvent::Kind::PointerDown:
        mousePosition_ = e.position;
        mouseSeen_ = true;
        presses_.push_back({e.pointerId, e.position, true});
        lastDevice_ = e.pointerId == 0 ? InputDevice::KeyboardMouse : InputDevice::Touch;
        if (e.pointerId == 0) {
          if (held_.insert("mouse 0").second) down_.insert("mouse 0");
        } else {
          touches_.push_back({e.pointerId, e.position, {}, Touch::Phase::Began});
        }
        break;
      case InputEvent::Kind::PointerUp:
        mousePosition_ = e.position;
        presses_.push_back({e.pointerId, e.position, false});
        if (e.pointerId == 0) {
          if (held_.erase("mouse 0")) up_.insert("mouse 0");
        } else {
          for (Touch& t : touches_)
            if (t.id == e.pointerId) {
              t.deltaPosition = e.position - t.position;
              t.position = e.position;
              t.phase = Touch::Phase::Ended;
            }
        }
        break;
      case InputEvent::Kind::PointerMove:
        if (e.pointerId == 0) {
          // The first position ever reported is where the pointer is, not a movement.
          if (mouseSeen_) {
            const Vec2 d = e.position - mousePosition_;
            mouseDelta_ += d;
            // Each event is judged alone, so a run of small movements does not switch the device
            // however far it adds up. Squared lengths are compared, which avoids a square root.
            if (d.sqrLength() > kMouseActivity * kMouseActivity)
              lastDevice_ = InputDevice::KeyboardMouse;
          }
          mousePosition_ = e.position;
          mouseSeen_ = true;
        } else {
          for (Touch& t : touches_)
            if (t.id == e.pointerId) {
              t.deltaPosition += e.position - t.position;
              t.position = e.position;
              // A touch that began this frame stays Began even if it also moved, so its start is
              // not hidden from readers.
              if (t.phase != Touch::Phase::Began) t.phase = Touch::Phase::Moved;
            }
        }
        break;
      // Relative motion adds to the frame's delta without moving mousePosition_.
      case InputEvent::Kind::MouseDelta:
        mouseDelta_ += e.delta;
        if (e.delta.sqrLength() > kMouseActivity * kMouseActivity)
          lastDevice_ = InputDevice::KeyboardMouse;
        break;
      case InputEvent::Kind::Scroll:
        scroll_ += e.delta;
        break;
      case InputEvent::Kind::Text:
        text_ += e.key;
        break;
      case InputEvent::Kind::PadAdded:
      case InputEvent::Kind::PadRemoved:
      case InputEvent::Kind::PadButtonDown:
      case InputEvent::Kind::PadButtonUp:
      case InputEvent::Kind::PadAxis:
        applyPad(e);
        break;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Keys and bindings
// ---------------------------------------------------------------------------------------------
bool Input::getKey(std::string_view key) const {
  return held_.count(std::string(key)) != 0;
}
bool Input::getKeyDown(std::string_view key) const {
  return down_.count(std::string(key)) != 0;
}
bool Input::getKeyUp(std::string_view key) const {
  return up_.count(std::string(key)) != 0;
}

// An unknown name yields a shared empty list, so callers can loop over the result without a check.
const std::vector<std::string>& Input::binding(std::string_view name) const {
  static const std::vector<std::string> none;
  auto it = bindings_.find(std::string(name));
  return it == bindings_.end() ? none : it->second;
}

// Replaces the whole key list rather than adding to it. The controller bindings are separate and
// stay as they were.
void Input::bind(std::string name, std::vector<std::string> keys) {
  bindings_[std::move(name)] = std::move(keys);
}

const std::vector<std::string>& Input::padBinding(std::string_view name) const {
  static const std::vector<std::string> none;
  auto it = padBindings_.find(std::string(name));
  return it == padBindings_.end() ? none : it->second;
}

// Looks up names that need special wording, then falls back to upper case without the "pad "
// prefix: "pad a" becomes "A" and "left shift" becomes "LEFT SHIFT".
std::string Input::keyLabel(std::string_view key) {
  static const std::unordered_map<std::string_view, const char*> names = {
      {"mouse 0", "LEFT CLICK"},      {"mouse 1", "RIGHT CLICK"},   {"mouse 2", "MIDDLE CLICK"},
      {"pad leftshoulder", "LB"},     {"pad rightshoulder", "RB"},  {"pad lefttrigger", "LT"},
      {"pad righttrigger", "RT"},     {"pad leftstick", "L3"},      {"pad rightstick", "R3"},
      {"pad dpup", "D-PAD UP"},       {"pad dpdown", "D-PAD DOWN"}, {"pad dpleft", "D-PAD LEFT"},
      {"pad dpright", "D-PAD RIGHT"},
  };
  if (auto it = names.find(key); it != names.end()) return it->second;
  std::string out(key.substr(key.rfind("pad ", 0) == 0 ? 4 : 0));
  // The cast matters because std::toupper is undefined for negative char values.
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Follows the device used last, so a prompt can change between calls. Touch takes the keyboard and
// mouse wording.
std::string Input::bindingLabel(std::string_view name) const {
  const bool pad = lastDevice_ == InputDevice::Controller;
  if (pad) {
    if (name == "Horizontal" || name == "Vertical") return "LEFT STICK";
    if (name == "Look X" || name == "Look Y") return "RIGHT STICK";
  } else {
    if (name == "Look X" || name == "Look Y") return "MOUSE";
    if (name == "Horizontal" || name == "Vertical") {
      std::string keys;
      // The order is up, left, down, right, so the default bindings read "WASD".
      for (const char* side : {"Vertical+", "Horizontal-", "Vertical-", "Horizontal+"}) {
        const auto& b = binding(side);
        if (!b.empty()) keys += keyLabel(b[0]);
      }
      return keys;
    }
  }
  // Only the first key is named: by default Pause reads "ESCAPE", or "START" on a controller. An
  // action with no key gives an empty string.
  const auto& keys = pad ? padBinding(name) : binding(name);
  return keys.empty() ? std::string() : keyLabel(keys[0]);
}

// ---------------------------------------------------------------------------------------------
// Buttons, axes and the mouse
// ---------------------------------------------------------------------------------------------
template <typename F>
bool Input::anyKey(std::string_view b, F test) const {
  // Both binding lists are tried whatever device was used last, so keyboard and controller work
  // side by side.
  for (const auto& k : binding(b))
    if (test(k)) return true;
  for (const auto& k : padBinding(b))
    if (test(k)) return true;
  return false;
}
bool Input::anyHeld(std::string_view b) const {
  return anyKey(b, [this](const std::string& k) { return getKey(k); });
}
bool Input::anyDown(std::string_view b) const {
  // Judged key by key: pressing a second bound key while the first is held counts as a new press.
  // anyUp likewise reports a release while another bound key is still down.
  return anyKey(b, [this](const std::string& k) { return getKeyDown(k); });
}
bool Input::anyUp(std::string_view b) const {
  return anyKey(b, [this](const std::string& k) { return getKeyUp(k); });
}

bool Input::getButton(std::string_view button) const {
  return anyHeld(button);
}
bool Input::getButtonDown(std::string_view button) const {
  return anyDown(button);
}
bool Input::getButtonUp(std::string_view button) const {
  return anyUp(button);
}

// Mouse axes return this frame's motion, while stick and key axes return a position that lasts as
// long as it is held. A name that matches nothing gives 0.
float Input::getAxis(std::string_view axis) const {
  if (axis == "Mouse X") return mouseDelta_.x * lookSensitivity;
  if (axis == "Mouse Y") return mouseDelta_.y * lookSensitivity;
  if (axis == "Mouse ScrollWheel") return scroll_.y;
  if (axis == "Look X" || axis == "Look Y") {
    // Both stick axes are needed even when one is asked for, because the dead zone applies to
    // their combined length.
    const Vec2 look = stickValue({padAxis("rightx"), padAxis("righty")}, lookStick);
    const float sens = std::clamp(stickSensitivity, 0.2f, 3.0f);
    return axis == "Look X" ? look.x * sens : look.y * sens * (invertStickY ? -1.0f : 1.0f);
  }
  std::string a(axis);
  float v = 0.0f;
  // Opposite keys held together cancel to 0.
  if (anyHeld(a + "+")) v += 1.0f;
  if (anyHeld(a + "-")) v -= 1.0f;
  if (a == "Horizontal" || a == "Vertical") {
    const Vec2 move = stickValue({padAxis("leftx"), padAxis("lefty")}, moveStick);
    // Keys and stick add up within [-1, 1]: a held right key with the stick at -0.4 gives 0.6, and
    // with the stick at 0.5 it gives 1.
    v = std::clamp(v + (a == "Horizontal" ? move.x : move.y), -1.0f, 1.0f);
  }
  return v;
}

// Builds the same key names the events and bindings use, so mouse buttons need no state of their
// own.
static std::string mouseKey(int button) {
  return "mouse " + std::to_string(button);
}
bool Input::getMouseButton(int button) const {
  return getKey(mouseKey(button));
}
bool Input::getMouseButtonDown(int button) const {
  return getKeyDown(mouseKey(button));
}
bool Input::getMouseButtonUp(int button) const {
  return getKeyUp(mouseKey(button));
}

// Reports each held key as released, whichever device held it. The controllers stay connected but
// forget their keys and axes, so a late button-up is ignored and the sticks read 0 until their
// next event.
void Input::releaseAll() {
  for (const auto& k : held_) up_.insert(k);
  held_.clear();
  for (Pad& p : pads_) {
    p.held.clear();
    p.axes.clear();
  }
}

}  // namespace engine
