#pragma once

#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/input.h"

namespace engine::fps {

// A Text that names the controls as the device in use calls them: `format` with {Name} for a
// named button or axis of the input ("FIRE {Fire1}" reads "FIRE LEFT CLICK" with keys and
// mouse, "FIRE RT" with a controller). Follows a change of device or of keys at once.
class ControlsHint : public Behaviour {
 public:
  std::string format;
  void onEnable() override { onUpdate(); }
  void onUpdate() override;
  // `format` with each {Name} replaced by what the player presses for it now.
  static std::string expand(const std::string& format, const Input& in);
};

}  // namespace engine::fps
