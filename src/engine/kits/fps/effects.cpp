/*
 * Plays the kit's sounds through one gate that reads the mute switch from the store at each call
 * and counts what was played or held back.
 */
#include "engine/kits/fps/effects.h"

#include <string>
#include <utility>

#include "engine/core/engine.h"

namespace engine::fps {

namespace {
int gPlayed = 0;
int gMuted = 0;
std::string& key() {
  static std::string k;
  return k;
}
}  // namespace

void setMuteKey(std::string k) {
  key() = std::move(k);
}

const std::string& muteKey() {
  return key();
}

bool effectsMuted() {
  Engine* e = Engine::current();
  return e && !key().empty() && e->store().getInt(key()) != 0;
}

bool playEffect(audio::AudioSource* source, const audio::AudioClipRef& clip, float volume) {
  // A missing source or clip returns before the mute test, so neither counter moves.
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
