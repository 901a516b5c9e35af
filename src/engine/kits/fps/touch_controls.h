#pragma once

#include <string>

#include "engine/core/behaviour.h"

namespace engine::fps {

// Put on the object that holds the touch controls: they show only while the input says so
// (Input::touchControlsShown: touch in use, or the player's setting). Hidden controls neither
// draw nor take presses, so a mouse click there reaches the view; the object itself stays
// active (others read that as "in play").
class TouchControls : public Behaviour {
 public:
  bool shown() const { return shown_; }
  void onStart() override;
  void onUpdate() override;
  std::string summary() const override;

 private:
  void show(bool on);
  bool shown_ = true;
};

}  // namespace engine::fps
