// SDL2 for the desktop window, its input and the audio device, loaded on first use: a run that
// opens neither (a headless run: the tests, the tools, the benchmarks) never maps SDL and the
// fifty-odd libraries it links (sound servers, X11, Wayland, codecs), which cost every start
// about 9 ms of the dynamic loader's time. SDL's headers give the types and constants; its
// functions are called through Api, by their own names (`sdl->SDL_PollEvent(&e)`).
#pragma once

#include <SDL.h>

#include <string>

namespace engine::sdl {

// Every SDL function the engine calls.
#define DH_SDL_FUNCTIONS(X)               \
  X(SDL_GetError)                         \
  X(SDL_InitSubSystem)                    \
  X(SDL_QuitSubSystem)                    \
  X(SDL_SetHint)                          \
  X(SDL_Delay)                            \
  X(SDL_GetPerformanceCounter)            \
  X(SDL_GetPerformanceFrequency)          \
  X(SDL_CreateWindow)                     \
  X(SDL_DestroyWindow)                    \
  X(SDL_SetWindowFullscreen)              \
  X(SDL_GL_SetAttribute)                  \
  X(SDL_GL_CreateContext)                 \
  X(SDL_GL_DeleteContext)                 \
  X(SDL_GL_MakeCurrent)                   \
  X(SDL_GL_SetSwapInterval)               \
  X(SDL_GL_GetDrawableSize)               \
  X(SDL_GL_SwapWindow)                    \
  X(SDL_PollEvent)                        \
  X(SDL_WaitEventTimeout)                 \
  X(SDL_StartTextInput)                   \
  X(SDL_StopTextInput)                    \
  X(SDL_SetRelativeMouseMode)             \
  X(SDL_ShowCursor)                       \
  X(SDL_GameControllerOpen)               \
  X(SDL_GameControllerClose)              \
  X(SDL_GameControllerName)               \
  X(SDL_GameControllerGetJoystick)        \
  X(SDL_GameControllerGetStringForButton) \
  X(SDL_GameControllerGetStringForAxis)   \
  X(SDL_JoystickInstanceID)               \
  X(SDL_GetCurrentAudioDriver)            \
  X(SDL_OpenAudioDevice)                  \
  X(SDL_CloseAudioDevice)                 \
  X(SDL_PauseAudioDevice)                 \
  X(SDL_PauseAudio)

struct Api {
#define DH_SDL_MEMBER(name) decltype(&::name) name = nullptr;
  DH_SDL_FUNCTIONS(DH_SDL_MEMBER)
#undef DH_SDL_MEMBER
};

// SDL's functions, the library loaded by the first call (from any thread; later calls return
// the same). nullptr where it cannot be loaded or lacks one of them, with the reason in `why`.
const Api* api(std::string* why = nullptr);

}  // namespace engine::sdl
