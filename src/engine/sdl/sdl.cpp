#include "engine/sdl/sdl.h"

#include <dlfcn.h>

namespace engine::sdl {

namespace {

struct Loaded {
  Api api;
  bool ok = false;
  std::string why;
};

Loaded load() {
  Loaded l;
  // The library's own name (its package's), as the linker would have recorded it; its symbols
  // visible to the libraries it loads in turn, as when it was linked.
  void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
  if (!lib) {
    const char* e = dlerror();
    l.why = std::string("SDL2 cannot be loaded (") + (e ? e : "no reason given") + ")";
    return l;
  }
#define DH_SDL_RESOLVE(name)                                           \
  l.api.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name)); \
  if (!l.api.name) {                                                   \
    l.why = "SDL2 has no " #name;                                      \
    return l;                                                          \
  }
  DH_SDL_FUNCTIONS(DH_SDL_RESOLVE)
#undef DH_SDL_RESOLVE
  l.ok = true;  // the library stays loaded for the process
  return l;
}

}  // namespace

const Api* api(std::string* why) {
  static const Loaded loaded = load();
  if (!loaded.ok && why) *why = loaded.why;
  return loaded.ok ? &loaded.api : nullptr;
}

}  // namespace engine::sdl
