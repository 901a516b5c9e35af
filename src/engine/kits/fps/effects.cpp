#include "engine/kits/fps/effects.h"

#include "engine/core/engine.h"

namespace engine::fps {

namespace {
int gPlayed = 0;
int gMuted = 0;
}  // namespace

bool effectsMuted() {
  Engine* e = Engine::current();
  return e && e->store().getInt(kMusicSwitchKey) != 0;
}

bool playEffect(audio::AudioSource* source, const audio::AudioClipRef& clip, float volume) {
  if (!source || !clip) return false;
  if (effectsMuted()) {
    ++gMuted;
    return false;
  }
  source->playOneShot(clip, volume);
  ++gPlayed;
  return true;
}

int effectsPlayed() {
  return gPlayed;
}
int effectsMutedCount() {
  return gMuted;
}

}  // namespace engine::fps
