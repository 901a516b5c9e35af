/*
 * Keeps the voices in a list in starting order and sums them into the output. Voices enter through
 * start(), and render() or advance() moves them on through step(), which marks those that run out.
 * Ending is only a flag: stop() sets it too, and the entry stays until collect() erases it or a
 * new voice needs its slot. The public calls take the same lock, while find() and step() rely on
 * their caller holding it.
 */
#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace engine::audio {
namespace {
// Positions are used as sample indices, so a negative or non-finite pitch must not reach a voice.
float safePitch(float p) {
  return std::isfinite(p) ? std::clamp(p, 0.0f, 3.0f) : 1.0f;
}
float safeGain(float g) {
  return std::isfinite(g) ? std::max(0.0f, g) : 0.0f;
}
}  // namespace

uint64_t Mixer::start(AudioClipRef clip, float gain, float pitch, bool loop) {
  std::lock_guard lock(mutex_);
  if (voices_.size() >= kMaxVoices) {
    // New voices go to the back, so the first match is the oldest one that does not loop.
    auto victim =
        std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.loop; });
    if (victim == voices_.end()) return 0;
    voices_.erase(victim);
  }
  Voice v{nextId_++, std::move(clip), 0.0, safeGain(gain), safePitch(pitch), loop, false, false};
  // A voice without samples is born ended. The other methods test that flag before they touch the
  // clip, so a null clip is never dereferenced.
  if (!v.clip || v.clip->sampleCount() == 0) v.ended = true;
  voices_.push_back(std::move(v));
  return voices_.back().id;
}

Mixer::Voice* Mixer::find(uint64_t id) {
  for (auto& v : voices_)
    if (v.id == id) return &v;
  return nullptr;
}
const Mixer::Voice* Mixer::find(uint64_t id) const {
  for (const auto& v : voices_)
    if (v.id == id) return &v;
  return nullptr;
}

bool Mixer::set(uint64_t id, float gain, float pitch, bool paused, bool loop) {
  std::lock_guard lock(mutex_);
  Voice* v = find(id);
  if (!v) return false;
  v->loop = loop;
  v->gain = safeGain(gain);
  v->pitch = safePitch(pitch);
  v->paused = paused;
  return !v->ended;
}

void Mixer::stop(uint64_t id) {
  std::lock_guard lock(mutex_);
  if (Voice* v = find(id)) v->ended = true;
}

bool Mixer::active(uint64_t id) const {
  std::lock_guard lock(mutex_);
  const Voice* v = find(id);
  return v && !v->ended;
}

bool Mixer::paused(uint64_t id) const {
  std::lock_guard lock(mutex_);
  const Voice* v = find(id);
  return v && v->paused;
}

double Mixer::position(uint64_t id) const {
  std::lock_guard lock(mutex_);
  const Voice* v = find(id);
  return v && !v->ended ? v->position / v->clip->sampleRate() : 0.0;
}

void Mixer::setPaused(bool paused) {
  std::lock_guard lock(mutex_);
  pausedAll_ = paused;
}

bool Mixer::pausedAll() const {
  std::lock_guard lock(mutex_);
  return pausedAll_;
}

void Mixer::step(Voice& v, double samples) {
  const double n = double(v.clip->sampleCount());
  v.position += samples;
  if (v.position < n) return;
  // The remainder keeps the overshoot, even over several passes: in a 1000-sample loop, position
  // 3010 becomes 10.
  if (v.loop)
    v.position = std::fmod(v.position, n);
  else
    v.ended = true;
}

void Mixer::render(float* out, int frames, int channels, int rate) {
  // The buffer is cleared before the pause test, so a paused mixer still hands over silence
  // instead of old data.
  std::fill(out, out + size_t(frames) * size_t(channels), 0.0f);
  std::lock_guard lock(mutex_);
  if (pausedAll_) return;
  for (Voice& v : voices_) {
    if (v.ended || v.paused) continue;
    const auto& s = v.clip->samples();
    // Clip samples per output frame: a 22050 Hz clip at pitch 2 on a 48000 Hz output moves 0.91875
    // samples each frame.
    const double inc = double(v.pitch) * v.clip->sampleRate() / rate;
    for (int f = 0; f < frames && !v.ended; ++f) {
      // Linear interpolation between neighbouring samples; a loop wraps to its first sample.
      size_t i = size_t(v.position);
      double frac = v.position - double(i);
      float a = s[i];
      // The last sample of a voice that does not loop blends towards 0, as there is no next sample
      // to read.
      float b = i + 1 < s.size() ? s[i + 1] : (v.loop ? s[0] : 0.0f);
      float value = float(a + (b - a) * frac) * v.gain;
      for (int c = 0; c < channels; ++c) out[size_t(f) * channels + c] += value;
      step(v, inc);
    }
  }
  for (size_t i = 0; i < size_t(frames) * size_t(channels); ++i)
    out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

void Mixer::advance(double seconds) {
  // Written as a negation so that NaN is turned away along with zero and negative steps.
  if (!(seconds > 0.0)) return;
  std::lock_guard lock(mutex_);
  if (pausedAll_) return;
  for (Voice& v : voices_)
    if (!v.ended && !v.paused) step(v, seconds * v.pitch * v.clip->sampleRate());
}

void Mixer::collect() {
  std::lock_guard lock(mutex_);
  std::erase_if(voices_, [](const Voice& v) { return v.ended; });
}

size_t Mixer::voiceCount() const {
  std::lock_guard lock(mutex_);
  return voices_.size();
}

}  // namespace engine::audio
