// The sound rule every effect of the first-person kit follows: effects (shots, reloads,
// footsteps, hits, deaths, bites) play only while the stored int under the mute key is 0; the
// store is read at every sound, so switching it mutes the very next effect.
#pragma once

#include <string>

#include "engine/audio/audio.h"

namespace engine::fps {

// The stored int that mutes the effects while it is not 0; the game names it at set-up. Without
// one (empty) the effects are never muted.
void setMuteKey(std::string key);
const std::string& muteKey();

// Whether the kit's effects are silent now (the stored switch is not 0).
bool effectsMuted();
// Plays `clip` once on `source` unless effects are muted or either is missing; returns whether
// it played. Every effect of the kit goes through here.
bool playEffect(audio::AudioSource* source, const audio::AudioClipRef& clip, float volume = 1.0f);
// How many effects played / were held back by the switch in this process (for tests and the
// scene dump).
int effectsPlayed();
int effectsMutedCount();

}  // namespace engine::fps
