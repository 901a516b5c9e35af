// Input for the frame: keys and buttons by name, named axes and buttons, pointer and touches.
//
// Key names are lower case: "a".."z", "0".."9", "space", "escape", "return", "tab", "backspace",
// "left shift", "right shift", "left ctrl", "up", "down", "left", "right", "f1".."f12", and the
// mouse buttons "mouse 0" (left), "mouse 1" (right), "mouse 2". Events come from a device (the
// platform backend) or from the automation script and take effect at the input stage of the
// frame they are queued for.
//
// Named axes: "Horizontal" (a/d, left/right), "Vertical" (w/s, up/down), "Mouse X", "Mouse Y"
// (pointer motion [pixels] times the look sensitivity). Named buttons: "Jump" (space), "Fire1"
// (mouse 0, left ctrl), "Fire2" (mouse 1), "Cancel" (escape), "Submit" (return).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/math.h"

namespace engine {

struct InputEvent {
  enum class Kind { KeyDown, KeyUp, PointerDown, PointerUp, PointerMove, MouseDelta, Scroll, Text };
  Kind kind;
  std::string key;    // KeyDown / KeyUp; Text: the typed text
  Vec2 position;      // pointer events [pixels, origin bottom-left]
  Vec2 delta;         // MouseDelta [pixels], Scroll [steps]
  int pointerId = 0;  // 0: mouse; touches 1..
};

struct Touch {
  int id = 0;
  Vec2 position;
  Vec2 deltaPosition;
  enum class Phase { Began, Moved, Stationary, Ended } phase = Phase::Began;
};

class Input {
 public:
  Input();

  // Queues an event for the next input stage.
  void queue(InputEvent e);
  // Starts a frame's input: clears this-frame state, then applies the queued events. Called by
  // the engine once a frame.
  void beginFrame();
  // Applies events queued since (the automation script queues at the input stage itself).
  void applyQueued();

  bool getKey(std::string_view key) const;
  bool getKeyDown(std::string_view key) const;
  bool getKeyUp(std::string_view key) const;
  bool getButton(std::string_view button) const;
  bool getButtonDown(std::string_view button) const;
  bool getButtonUp(std::string_view button) const;
  // -1..1 for key axes; pointer motion times sensitivity for "Mouse X" / "Mouse Y".
  float getAxis(std::string_view axis) const;
  float getAxisRaw(std::string_view axis) const { return getAxis(axis); }
  bool getMouseButton(int button) const;
  bool getMouseButtonDown(int button) const;
  bool getMouseButtonUp(int button) const;

  // Pointer position [pixels, origin bottom-left] and this frame's motion.
  Vec2 mousePosition() const { return mousePosition_; }
  Vec2 mouseDelta() const { return mouseDelta_; }
  Vec2 scrollDelta() const { return scroll_; }
  const std::vector<Touch>& touches() const { return touches_; }
  const std::string& inputString() const { return text_; }

  // Pointer presses and releases of this frame (mouse and touches), for the UI.
  struct Press {
    int pointerId;
    Vec2 position;
    bool down;  // false: released
  };
  const std::vector<Press>& presses() const { return presses_; }

  // Rebinds a named button or a key axis side ("Horizontal+", "Horizontal-").
  void bind(std::string name, std::vector<std::string> keys);
  const std::vector<std::string>& binding(std::string_view name) const;
  float lookSensitivity = 0.1f;  // "Mouse X"/"Mouse Y" per pixel of motion
  // Set by an overlay that covers the whole screen (a full-screen ad) and takes the pointer for
  // itself: while set, the widgets beneath ignore presses.
  bool pointerCaptured = false;
  // Drops every held key (focus lost).
  void releaseAll();

 private:
  bool anyHeld(std::string_view binding) const;
  bool anyDown(std::string_view binding) const;
  bool anyUp(std::string_view binding) const;

  std::vector<InputEvent> queued_;
  std::unordered_set<std::string> held_, down_, up_;
  std::unordered_map<std::string, std::vector<std::string>> bindings_;
  Vec2 mousePosition_, mouseDelta_, scroll_;
  bool mouseSeen_ = false;  // a pointer position has been reported
  std::vector<Touch> touches_;
  std::vector<Press> presses_;
  std::string text_;
};

}  // namespace engine
