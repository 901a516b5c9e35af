/*
 * Runs the game in an SDL window: open creates the window and the GL context, then beginFrame and
 * endFrame bracket each frame. beginFrame drains SDL's events into the engine's input, holds the
 * game while the window is out of focus and returns the time step; endFrame presents the picture
 * and waits out the rest of the frame's time. Both measure from counter values kept in State.
 * close ends text input, relative mouse and controllers, while the window and context live until
 * the destructor.
 */
#include "engine/platform/desktop.h"

#include <algorithm>
#include <cctype>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/controllers.h"
#include "engine/render/render_system.h"
#include "engine/sdl/sdl.h"

namespace engine::platform {

namespace {
// SDL's functions: loaded by DesktopPlatform::open, before anything else here calls them.
const sdl::Api* lib = nullptr;
}  // namespace

// A window that is set also means lib is loaded and the video subsystem runs, which the destructor
// relies on; gl may stay null beside it, and the game then runs undrawn.
struct DesktopPlatform::State {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  uint64_t last = 0;
  uint64_t frameStart = 0;
  bool focused = true;
  bool relative = false;
  bool fullscreen = false;
  Controllers controllers;
};

DesktopPlatform::DesktopPlatform() : s_(std::make_unique<State>()) {}
// The context goes before its window, and the video subsystem last. A failed open leaves no
// window, having ended the subsystem itself if it had started it.
DesktopPlatform::~DesktopPlatform() {
  if (s_->window) {
    if (s_->gl) lib->SDL_GL_DeleteContext(s_->gl);
    lib->SDL_DestroyWindow(s_->window);
    lib->SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

float DesktopPlatform::clampStall(float step, int targetFrameRate) {
  // Written as a negation so that NaN, which fails the comparison, gives 0 just as a negative step
  // does.
  if (!(step >= 0)) return 0;
  if (step <= kStallStep) return step;
  // A 3 s stall becomes 1/30 s at a target of 30, and 1/60 s when no target is set.
  return targetFrameRate > 0 ? 1.0f / float(targetFrameRate) : 1.0f / 60.0f;
}

std::string keyName(int k) {
  switch (k) {
    case SDLK_SPACE:
      return "space";
    case SDLK_ESCAPE:
      return "escape";
    case SDLK_RETURN:
      return "return";
    case SDLK_TAB:
      return "tab";
    case SDLK_BACKSPACE:
      return "backspace";
    case SDLK_LSHIFT:
      return "left shift";
    case SDLK_RSHIFT:
      return "right shift";
    case SDLK_LCTRL:
      return "left ctrl";
    case SDLK_RCTRL:
      return "right ctrl";
    case SDLK_LALT:
      return "left alt";
    case SDLK_RALT:
      return "right alt";
    case SDLK_UP:
      return "up";
    case SDLK_DOWN:
      return "down";
    case SDLK_LEFT:
      return "left";
    case SDLK_RIGHT:
      return "right";
    default:
      break;
  }
  // SDL's codes for F1 to F12 are consecutive, so F3 gives 2 + 1, "f3"; those for letters and
  // digits are their ASCII characters.
  if (k >= SDLK_F1 && k <= SDLK_F12) return "f" + std::to_string(k - SDLK_F1 + 1);
  if ((k >= SDLK_a && k <= SDLK_z) || (k >= SDLK_0 && k <= SDLK_9)) return std::string(1, char(k));
  return {};
}

bool DesktopPlatform::open(Engine& engine, const runner::Options&, std::string& error) {
  lib = sdl::api(&error);
  if (!lib) return false;
  if (lib->SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = lib->SDL_GetError();
    return false;
  }
  lib->SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
  // SDL reads these attributes when the window and context are made, so they must be set first.
  lib->SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  lib->SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  lib->SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  lib->SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  lib->SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  int w = std::max(engine.app().screenWidth(), 16), h = std::max(engine.app().screenHeight(), 16);
  s_->window = lib->SDL_CreateWindow(
      engine.app().title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
      SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!s_->window) {
    error = lib->SDL_GetError();
    lib->SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  s_->gl = lib->SDL_GL_CreateContext(s_->window);
  if (!s_->gl) {
    // No GL ES 3.1 (compute runs on the CPU then): a 3.0 context draws the same.
    lib->SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    s_->gl = lib->SDL_GL_CreateContext(s_->window);
  }
  // Having no context is not a failure: open still returns true, and endFrame skips the drawing
  // because gl is null.
  if (!s_->gl) {
    log::warn("Desktop: no GL ES 3.0 context ({}); running without drawing", lib->SDL_GetError());
  } else {
    lib->SDL_GL_MakeCurrent(s_->window, s_->gl);
    lib->SDL_GL_SetSwapInterval(0);  // paced here, to the target frame rate
    if (auto* r = engine.subsystem<render::RenderSystem>()) r->useCurrentContext();
  }
  int dw = 0, dh = 0;
  lib->SDL_GL_GetDrawableSize(s_->window, &dw, &dh);
  engine.app().setScreenSize(dw, dh);
  lib->SDL_StartTextInput();
  s_->controllers.open();
  // Taken at the end, so the time spent opening does not count in the first frame's step.
  s_->last = lib->SDL_GetPerformanceCounter();
  s_->frameStart = s_->last;
  return true;
}

float DesktopPlatform::beginFrame(Engine& engine) {
  Input& in = engine.input();
  Application& app = engine.app();
  int h = app.screenHeight();
  // Flips y, as SDL counts down from the top: with h at 720, y 100 becomes 620. h is captured by
  // reference, so a resize applies to the events after it.
  auto toInput = [&](int x, int y) { return Vec2{float(x), float(h - y)}; };
  SDL_Event e;
  for (;;) {
    while (lib->SDL_PollEvent(&e)) {
      if (s_->controllers.handle(e, in)) continue;
      switch (e.type) {
        case SDL_QUIT:
          closeRequested_ = true;
          break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            s_->focused = false;
            // The releases of keys held now will not reach this window, so without this they would
            // stay pressed.
            in.releaseAll();
            lib->SDL_PauseAudio(1);
            notifyFocus(false);
          } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            s_->focused = true;
            lib->SDL_PauseAudio(0);
            notifyFocus(true);
          } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            int dw = 0, dh = 0;
            lib->SDL_GL_GetDrawableSize(s_->window, &dw, &dh);
            app.setScreenSize(dw, dh);
            h = dh;
          }
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
          SDL_Keycode k = e.key.keysym.sym;
          bool down = e.type == SDL_KEYDOWN;
          // Repeats are left out, or holding the key would keep toggling; the press that toggles
          // is not passed on to the game.
          if (down && !e.key.repeat &&
              (k == SDLK_F11 || (k == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT)))) {
            s_->fullscreen = !s_->fullscreen;
            lib->SDL_SetWindowFullscreen(s_->window,
                                         s_->fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
            break;
          }
          if (e.key.repeat) break;
          std::string name = keyName(k);
          if (!name.empty())
            in.queue({down ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp, name});
          break;
        }
        case SDL_TEXTINPUT:
          in.queue({InputEvent::Kind::Text, e.text.text});
          break;
        case SDL_MOUSEMOTION:
          // SDL also makes mouse events out of touches; the finger events below already report
          // those, so a touch would count twice.
          if (e.motion.which == SDL_TOUCH_MOUSEID) break;
          if (s_->relative) {
            InputEvent m{InputEvent::Kind::MouseDelta};
            m.delta = {float(e.motion.xrel), float(-e.motion.yrel)};
            in.queue(m);
          } else {
            in.queue({InputEvent::Kind::PointerMove, {}, toInput(e.motion.x, e.motion.y)});
          }
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
          if (e.button.which == SDL_TOUCH_MOUSEID) break;
          bool down = e.type == SDL_MOUSEBUTTONDOWN;
          if (e.button.button == SDL_BUTTON_LEFT && s_->relative) {
            // The cursor is held for looking: the button is the trigger, and the hidden
            // cursor's place must not press whatever on-screen control lies beneath it.
            in.queue({down ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp, "mouse 0"});
          } else if (e.button.button == SDL_BUTTON_LEFT) {
            in.queue({down ? InputEvent::Kind::PointerDown : InputEvent::Kind::PointerUp,
                      {},
                      toInput(e.button.x, e.button.y)});
          } else {
            std::string key = e.button.button == SDL_BUTTON_RIGHT ? "mouse 1" : "mouse 2";
            in.queue({down ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp, key});
          }
          break;
        }
        case SDL_MOUSEWHEEL: {
          InputEvent s{InputEvent::Kind::Scroll};
          s.delta = {float(e.wheel.x), float(e.wheel.y)};
          in.queue(s);
          break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
          InputEvent t{e.type == SDL_FINGERDOWN ? InputEvent::Kind::PointerDown
                       : e.type == SDL_FINGERUP ? InputEvent::Kind::PointerUp
                                                : InputEvent::Kind::PointerMove};
          // Finger positions are fractions of the window from its top left: y 0.25 on a height of
          // 720 becomes 540.
          t.position = {e.tfinger.x * float(app.screenWidth()), (1 - e.tfinger.y) * float(h)};
          // Turns SDL's 64-bit finger id into an int from 1 to 1000000: 0 gives 1, -7 gives 8 and
          // 2345678 gives 345679.
          t.pointerId =
              int((e.tfinger.fingerId < 0 ? -e.tfinger.fingerId : e.tfinger.fingerId) % 1000000) +
              1;
          in.queue(t);
          break;
        }
        default:
          break;
      }
    }
    // Without the focus the game stands still: sleep until it comes back (or a close).
    if (s_->focused || closeRequested_) break;
    // The null event leaves whatever arrives in the queue for the poll above, which is where a
    // focus gain or a close is noticed.
    lib->SDL_WaitEventTimeout(nullptr, 100);
  }

  bool wantRelative = app.cursorLocked;
  if (wantRelative != s_->relative) {
    lib->SDL_SetRelativeMouseMode(wantRelative ? SDL_TRUE : SDL_FALSE);
    s_->relative = wantRelative;
  }
  lib->SDL_ShowCursor(app.cursorVisible && !app.cursorLocked ? SDL_ENABLE : SDL_DISABLE);

  // A wait for the focus falls inside this difference; if it lasted longer than kStallStep,
  // clampStall cuts it to a normal step.
  uint64_t now = lib->SDL_GetPerformanceCounter();
  float step = float(double(now - s_->last) / double(lib->SDL_GetPerformanceFrequency()));
  s_->last = now;
  s_->frameStart = now;
  return clampStall(step, app.targetFrameRate());
}

void DesktopPlatform::endFrame(Engine& engine) {
  Application& app = engine.app();
  if (s_->gl) {
    if (auto* r = engine.subsystem<render::RenderSystem>())
      r->present(app.screenWidth(), app.screenHeight());
    lib->SDL_GL_SwapWindow(s_->window);
  }
  int fps = app.targetFrameRate();
  if (fps > 0) {
    double freq = double(lib->SDL_GetPerformanceFrequency());
    double target = 1.0 / fps;
    // Sleeps in whole milliseconds while more than 2 ms are left, holding back 1 ms because a
    // sleep may overrun, then spins. At 60 fps with 6 ms spent, 10.67 ms are left: it asks for 9
    // ms of sleep and spins for the last 1.67 or less.
    for (;;) {
      double spent = double(lib->SDL_GetPerformanceCounter() - s_->frameStart) / freq;
      if (spent >= target) break;
      double left = target - spent;
      if (left > 0.002) lib->SDL_Delay(uint32_t((left - 0.001) * 1000));
    }
  }
}

// Calls SDL without a check, so open must have loaded it before.
void DesktopPlatform::close(Engine&) {
  if (s_->relative) lib->SDL_SetRelativeMouseMode(SDL_FALSE);
  lib->SDL_StopTextInput();
  s_->controllers.close();
}

std::unique_ptr<Platform> makeDesktop() {
  return std::make_unique<DesktopPlatform>();
}

}  // namespace engine::platform
