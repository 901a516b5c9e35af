/*
 * Builds clips and measures them: the constructor repairs its input once, so a finished clip has a
 * usable rate and finite samples, and the 16-bit path goes through that same constructor.
 */
#include "engine/audio/clip.h"

#include <cmath>

#include "engine/core/log.h"

namespace engine::audio {

AudioClip::AudioClip(std::string name, int sampleRate, std::vector<float> samples)
    : name_(std::move(name)), sampleRate_(sampleRate), samples_(std::move(samples)) {
  if (sampleRate_ < 8000 || sampleRate_ > 192000) {
    log::error("AudioClip \"{}\": sample rate {} Hz is outside 8000..192000; clip left empty",
               name_, sampleRate_);
    // A refused clip still gets a valid rate, because length() divides by it.
    sampleRate_ = 44100;
    samples_.clear();
  }
  for (float& s : samples_)
    if (!std::isfinite(s)) s = 0.0f;
}

std::shared_ptr<AudioClip> AudioClip::fromInt16(std::string name, int sampleRate,
                                                std::span<const int16_t> samples) {
  std::vector<float> f(samples.size());
  // Dividing by 32768 maps -32768 to exactly -1 and 32767 to just under 1.
  for (size_t i = 0; i < samples.size(); ++i) f[i] = float(samples[i]) / 32768.0f;
  return std::make_shared<AudioClip>(std::move(name), sampleRate, std::move(f));
}

float AudioClip::peak() const {
  float p = 0.0f;
  for (float s : samples_) p = std::max(p, std::fabs(s));
  return p;
}

}  // namespace engine::audio
