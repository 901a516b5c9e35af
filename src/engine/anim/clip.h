// Animation clips: named sets of curves, each bound to a property of an object under the
// animated root, and events that call a named operation at a time.
//
// A binding names its target by
//   path      object path relative to the animated root, names joined by "/" ("" is the root)
//   type      "Transform", "Object", or a component type another module registered
//             (see binding.h), e.g. "Image" or "CanvasGroup"
//   property  "localPosition.x", "localScale.y", "localEulerAngles.z" [degrees],
//             "localRotation.w" (quaternion component) on "Transform"; "active" on "Object"
//             (value > 0.5 is active); registered names such as "color.a" for other types
//
// Register clips with engine::Resources (resources().add<AnimationClip>(name, clip)) to load
// them by name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/curve.h"
#include "engine/core/value.h"

namespace engine::anim {

// What a state does at the clip's end.
enum class WrapMode {
  Once,          // stops at the end (the last frame's values stay applied)
  Loop,          // starts again from the beginning
  PingPong,      // plays backwards to the beginning, then forwards again
  ClampForever,  // holds the last frame and keeps playing
};

struct CurveBinding {
  std::string path;
  std::string type;
  std::string property;
  AnimationCurve curve;
};

struct AnimationEvent {
  float time = 0;         // [s, Limit: 0..length]
  std::string operation;  // called like a message on the animated object's behaviours
  Value argument;
};

class AnimationClip {
 public:
  explicit AnimationClip(std::string name, WrapMode wrap = WrapMode::Once)
      : name(std::move(name)), wrapMode(wrap) {}

  std::string name;
  // [s]; setCurve and addEvent extend it to cover their last time.
  float length = 0;
  WrapMode wrapMode;
  std::vector<CurveBinding> curves;
  std::vector<AnimationEvent> events;  // in time order

  // Binds a curve (replacing one already bound to the same target property).
  AnimationClip& setCurve(std::string path, std::string type, std::string property,
                          AnimationCurve curve);
  AnimationClip& addEvent(float time, std::string operation, Value argument = {});
};

using AnimationClipRef = std::shared_ptr<const AnimationClip>;

}  // namespace engine::anim
