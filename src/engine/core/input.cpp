#include "engine/core/input.h"

#include <algorithm>

namespace engine {

Input::Input() {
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
  };
}

void Input::queue(InputEvent e) {
  queued_.push_back(std::move(e));
}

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

void Input::applyQueued() {
  auto events = std::move(queued_);
  queued_.clear();
  for (const InputEvent& e : events) {
    switch (e.kind) {
      case InputEvent::Kind::KeyDown:
        if (held_.insert(e.key).second) down_.insert(e.key);
        break;
      case InputEvent::Kind::KeyUp:
        if (held_.erase(e.key)) up_.insert(e.key);
        break;
      case InputEvent::Kind::PointerDown:
        mousePosition_ = e.position;
        mouseSeen_ = true;
        presses_.push_back({e.pointerId, e.position, true});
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
          if (mouseSeen_) mouseDelta_ += e.position - mousePosition_;
          mousePosition_ = e.position;
          mouseSeen_ = true;
        } else {
          for (Touch& t : touches_)
            if (t.id == e.pointerId) {
              t.deltaPosition += e.position - t.position;
              t.position = e.position;
              if (t.phase != Touch::Phase::Began) t.phase = Touch::Phase::Moved;
            }
        }
        break;
      case InputEvent::Kind::MouseDelta:
        mouseDelta_ += e.delta;
        break;
      case InputEvent::Kind::Scroll:
        scroll_ += e.delta;
        break;
      case InputEvent::Kind::Text:
        text_ += e.key;
        break;
    }
  }
}

bool Input::getKey(std::string_view key) const {
  return held_.count(std::string(key)) != 0;
}
bool Input::getKeyDown(std::string_view key) const {
  return down_.count(std::string(key)) != 0;
}
bool Input::getKeyUp(std::string_view key) const {
  return up_.count(std::string(key)) != 0;
}

const std::vector<std::string>& Input::binding(std::string_view name) const {
  static const std::vector<std::string> none;
  auto it = bindings_.find(std::string(name));
  return it == bindings_.end() ? none : it->second;
}

void Input::bind(std::string name, std::vector<std::string> keys) {
  bindings_[std::move(name)] = std::move(keys);
}

bool Input::anyHeld(std::string_view b) const {
  for (const auto& k : binding(b))
    if (getKey(k)) return true;
  return false;
}
bool Input::anyDown(std::string_view b) const {
  for (const auto& k : binding(b))
    if (getKeyDown(k)) return true;
  return false;
}
bool Input::anyUp(std::string_view b) const {
  for (const auto& k : binding(b))
    if (getKeyUp(k)) return true;
  return false;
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

float Input::getAxis(std::string_view axis) const {
  if (axis == "Mouse X") return mouseDelta_.x * lookSensitivity;
  if (axis == "Mouse Y") return mouseDelta_.y * lookSensitivity;
  if (axis == "Mouse ScrollWheel") return scroll_.y;
  std::string a(axis);
  float v = 0.0f;
  if (anyHeld(a + "+")) v += 1.0f;
  if (anyHeld(a + "-")) v -= 1.0f;
  return v;
}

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

void Input::releaseAll() {
  for (const auto& k : held_) up_.insert(k);
  held_.clear();
}

}  // namespace engine
