/*
 * Keeps SDL game controllers open while they are plugged in and turns their events into the
 * engine's input events. open loads SDL's functions and starts the subsystem; handle then takes
 * SDL events one at a time. An added event opens a device and files it under its instance id, and
 * button and axis events count only for ids filed there. The name functions fetch SDL's functions
 * themselves, so they do not depend on open.
 */
#include "engine/platform/controllers.h"

#include <algorithm>

#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/sdl/sdl.h"

namespace engine::platform {

namespace {
// SDL's functions: loaded by Controllers::open, before any event reaches handle().
const sdl::Api* lib = nullptr;
}  // namespace

Controllers::~Controllers() {
  close();
}

bool Controllers::open() {
  if (started_) return true;
  std::string why;
  lib = sdl::api(&why);
  if (!lib) {
    log::warn("Controllers: not available ({})", why);
    return false;
  }
  if (lib->SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    log::warn("Controllers: not available ({})", lib->SDL_GetError());
    return false;
  }
  // Controllers already plugged in arrive as "added" events on the first poll.
  started_ = true;
  return true;
}

// Also works before open or a second time: the map is then empty and started_ false, so lib, which
// may still be null, is not touched.
void Controllers::close() {
  for (auto& [id, c] : open_) lib->SDL_GameControllerClose(c);
  open_.clear();
  if (started_) lib->SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  started_ = false;
}

// Buttons past the d-pad's right one get an empty name, which makes handle drop them.
std::string padButtonName(int b) {
  if (b <= SDL_CONTROLLER_BUTTON_INVALID || b > SDL_CONTROLLER_BUTTON_DPAD_RIGHT) return {};
  const sdl::Api* l = sdl::api();
  const char* n =
      l ? l->SDL_GameControllerGetStringForButton(SDL_GameControllerButton(b)) : nullptr;
  return n ? n : "";
}

std::string padAxisName(int a) {
  if (a <= SDL_CONTROLLER_AXIS_INVALID || a >= SDL_CONTROLLER_AXIS_MAX) return {};
  const sdl::Api* l = sdl::api();
  const char* n = l ? l->SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(a)) : nullptr;
  return n ? n : "";
}

// Dividing by 32767 puts the lowest reading, -32768, just under -1, hence the clamp before the
// flip: a left stick pushed fully up (-32768) gives exactly 1.
float padAxisValue(int axis, int16_t raw) {
  float v = std::max(float(raw) / 32767.0f, -1.0f);
  // SDL's sticks read positive downwards; the engine's up.
  if (axis == SDL_CONTROLLER_AXIS_LEFTY || axis == SDL_CONTROLLER_AXIS_RIGHTY) v = -v;
  if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
    v = std::max(v, 0.0f);
  return v;
}

bool Controllers::handle(const SDL_Event& e, Input& in) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      // Here which is a device index, good for opening only; the other events carry the instance
      // id, so that is the map's key.
      SDL_GameController* c = lib->SDL_GameControllerOpen(e.cdevice.which);
      if (!c) {
        log::warn("Controllers: cannot open controller {} ({})", e.cdevice.which,
                  lib->SDL_GetError());
        return true;
      }
      const int32_t id = lib->SDL_JoystickInstanceID(lib->SDL_GameControllerGetJoystick(c));
      // SDL counts the opens of a device, so closing here takes back only the extra one and the
      // pointer already in the map stays valid.
      if (open_.count(id)) {
        lib->SDL_GameControllerClose(c);  // the same controller, reported again
        return true;
      }
      open_[id] = c;
      const char* name = lib->SDL_GameControllerName(c);
      in.queue({InputEvent::Kind::PadAdded, name ? name : "Controller", {}, {}, int(id)});
      return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto it = open_.find(e.cdevice.which);
      if (it == open_.end()) return true;
      lib->SDL_GameControllerClose(it->second);
      open_.erase(it);
      in.queue({InputEvent::Kind::PadRemoved, {}, {}, {}, int(e.cdevice.which)});
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const std::string name = padButtonName(e.cbutton.button);
      if (name.empty() || !open_.count(e.cbutton.which)) return true;
      in.queue({e.type == SDL_CONTROLLERBUTTONDOWN ? InputEvent::Kind::PadButtonDown
                                                   : InputEvent::Kind::PadButtonUp,
                name,
                {},
                {},
                int(e.cbutton.which)});
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      const std::string name = padAxisName(e.caxis.axis);
      if (name.empty() || !open_.count(e.caxis.which)) return true;
      InputEvent a{InputEvent::Kind::PadAxis, name, {}, {}, int(e.caxis.which)};
      a.delta.x = padAxisValue(e.caxis.axis, e.caxis.value);
      in.queue(a);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace engine::platform
