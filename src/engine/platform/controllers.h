// Game controllers through SDL2's game-controller API: opened as they are plugged in (those
// present at start included), closed as they go, their buttons and axes passed to the engine's
// input as controller events. The desktop backend owns one; it needs only SDL's controller
// subsystem (no window), so it also serves tests with SDL's virtual controllers.
#pragma once

#include <cstdint>
#include <map>
#include <string>

union SDL_Event;
struct _SDL_GameController;

namespace engine {
class Input;
}

namespace engine::platform {

class Controllers {
 public:
  Controllers() = default;
  Controllers(const Controllers&) = delete;
  Controllers& operator=(const Controllers&) = delete;
  ~Controllers();
  // Starts SDL's controller subsystem; false (with a log line) when it cannot, and the game
  // plays on without controllers.
  bool open();
  void close();
  // Turns a controller event into the input's events; false for other events.
  bool handle(const SDL_Event& e, Input& in);
  int openCount() const { return int(open_.size()); }

 private:
  bool started_ = false;
  std::map<int32_t, _SDL_GameController*> open_;  // by SDL joystick instance id
};

// The engine's name of an SDL controller button ("a", "dpup", "leftshoulder"); "" for none.
std::string padButtonName(int sdlButton);
// The engine's name of an SDL controller axis ("leftx", ..., "righttrigger"); "" for none.
std::string padAxisName(int sdlAxis);
// An SDL axis reading in the engine's range: sticks -1..1 with y up, triggers 0..1.
float padAxisValue(int sdlAxis, int16_t raw);

}  // namespace engine::platform
