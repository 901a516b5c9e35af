// Input for the frame: keys and buttons by name, named axes and buttons, pointer and touches.
//
// Key names are lower case: "a".."z", "0".."9", "space", "escape", "return", "tab", "backspace",
// "left shift", "right shift", "left ctrl", "left alt", "right alt", "up", "down", "left",
// "right", "f1".."f12", and the mouse buttons "mouse 0" (left), "mouse 1" (right), "mouse 2".
// Events come from a device (the platform backend) or from the automation script and take
// effect at the input stage of the frame they are queued for.
//
// Game controllers (any number; they act as one): buttons are keys named "pad " and SDL's
// names: "pad a", "pad b", "pad x", "pad y", "pad back", "pad guide", "pad start",
// "pad leftstick", "pad rightstick", "pad leftshoulder", "pad rightshoulder", "pad dpup",
// "pad dpdown", "pad dpleft", "pad dpright"; a trigger pulled past half-way is also the key
// "pad lefttrigger" / "pad righttrigger". Raw axes by padAxis(): "leftx", "lefty", "rightx",
// "righty" in [-1, 1] (y up), "lefttrigger", "righttrigger" in [0, 1].
//
// Named axes: "Horizontal" (a/d, left/right, the left stick), "Vertical" (w/s, up/down, the
// left stick), "Mouse X", "Mouse Y" (pointer motion [pixels] times the look sensitivity),
// "Look X", "Look Y" (the right stick in [-1, 1] times the stick sensitivity; up positive unless
// inverted). Sticks pass through a radial dead zone and a response curve (stickValue).
// Named buttons: "Jump" (space, pad a), "Fire1" (mouse 0, left ctrl, right trigger), "Fire2"
// (mouse 1, left trigger), "Run" (left shift, left stick click), "Reload" (r, pad x),
// "NextWeapon" (q, pad y), "Pause" (escape, p, pad start), "Briefing" (tab, pad back), "Cancel"
// (escape, pad b), "Submit" (return, pad a). Keyboard keys of a name can be rebound; the
// controller's are fixed.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/math.h"

namespace engine {

struct InputEvent {
  enum class Kind {
    KeyDown,
    KeyUp,
    PointerDown,
    PointerUp,
    PointerMove,
    MouseDelta,
    Scroll,
    Text,
    PadAdded,       // pointerId: the controller; key: its name
    PadRemoved,     // pointerId: the controller
    PadButtonDown,  // pointerId: the controller; key: the button ("a", "dpup", ...)
    PadButtonUp,
    PadAxis,  // pointerId: the controller; key: the axis ("leftx", ...); delta.x: value
  };
  Kind kind;
  std::string key;    // KeyDown / KeyUp; Text: the typed text; pad events: see above
  Vec2 position;      // pointer events [pixels, origin bottom-left]
  Vec2 delta;         // MouseDelta [pixels], Scroll [steps]
  int pointerId = 0;  // 0: mouse; touches 1..; pad events: the controller's id
};

// The kind of device the player used last (for on-screen names of controls and touch
// controls that show only for touch).
enum class InputDevice { KeyboardMouse, Touch, Controller };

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

  // Rebinds the keyboard and mouse keys of a named button or a key axis side ("Horizontal+",
  // "Horizontal-").
  void bind(std::string name, std::vector<std::string> keys);
  const std::vector<std::string>& binding(std::string_view name) const;
  // The controller's keys of a named button (fixed).
  const std::vector<std::string>& padBinding(std::string_view name) const;
  // What the player presses for a named button or axis side, as shown on screen for the device
  // used last: "W", "SPACE", "LEFT CLICK", or the controller's "A", "RT", "START"; "" for none.
  std::string bindingLabel(std::string_view name) const;
  // A key's name as shown on screen ("left shift" -> "LEFT SHIFT", "pad righttrigger" -> "RT").
  static std::string keyLabel(std::string_view key);
  float lookSensitivity = 0.1f;  // "Mouse X"/"Mouse Y" per pixel of motion

  // Controllers.
  struct StickShape {
    float deadZone = 0.18f;   // radial; smaller deflections read 0 [Limit: 0..0.9]
    float outerZone = 0.95f;  // deflections past this read 1
    float exponent = 1.0f;    // response curve: out = t^exponent over the live range
  };
  StickShape moveStick{0.18f, 0.95f, 1.0f};
  StickShape lookStick{0.15f, 0.95f, 2.0f};  // squared: fine aim near the centre
  float stickSensitivity = 1.0f;             // "Look X"/"Look Y" scale [Limit: 0.2..3]
  bool invertStickY = false;                 // the right stick's up looks down
  // A raw stick through a shape: 0 inside the dead zone, then t^exponent of the way out, in the
  // raw direction; length at most 1.
  static Vec2 stickValue(Vec2 raw, const StickShape& shape);
  // A raw controller axis ("leftx", ...; the largest deflection over the controllers).
  float padAxis(std::string_view axis) const;
  int controllerCount() const { return int(pads_.size()); }
  // The names of the connected controllers, in the order they came.
  std::vector<std::string> controllerNames() const;
  InputDevice lastDevice() const { return lastDevice_; }
  // Set by the settings (or a test) to say which device is in use before any input.
  void setLastDevice(InputDevice d) { lastDevice_ = d; }
  // Whether on-screen touch controls show: only while touch is the device in use (Auto), or
  // always, or never (the player's setting).
  enum class TouchControls { Auto, Always, Never };
  TouchControls touchControls = TouchControls::Auto;
  bool touchControlsShown() const {
    return touchControls == TouchControls::Always ||
           (touchControls == TouchControls::Auto && lastDevice_ == InputDevice::Touch);
  }
  // Set by an overlay that covers the whole screen (a full-screen ad) and takes the pointer for
  // itself: while set, the widgets beneath ignore presses.
  bool pointerCaptured = false;
  // Drops every held key (focus lost).
  void releaseAll();

 private:
  bool anyHeld(std::string_view binding) const;
  bool anyDown(std::string_view binding) const;
  bool anyUp(std::string_view binding) const;
  template <typename F>
  bool anyKey(std::string_view binding, F test) const;
  void padKey(int pad, const std::string& key, bool down);
  void applyPad(const InputEvent& e);

  struct Pad {
    int id;
    std::string name;
    std::unordered_map<std::string, float> axes;
    std::unordered_set<std::string> held;  // its keys ("pad a", "pad lefttrigger")
  };
  std::vector<Pad> pads_;
  Pad* pad(int id);
  std::unordered_map<std::string, std::vector<std::string>> padBindings_;
  InputDevice lastDevice_ = InputDevice::KeyboardMouse;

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
