// Audio clips: mono PCM samples at a sample rate, shared read-only between the sources that
// play them. Register clips with engine::Resources (resources().add<AudioClip>(name, clip)) to
// load them by name.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine::audio {

class AudioClip {
 public:
  // Samples are floats in [-1, 1] (values outside are kept; the mixer clips its output).
  // sampleRate [Hz, Limit: 8000..192000]; other rates are refused with a log line and give an
  // empty clip at 44100 Hz.
  AudioClip(std::string name, int sampleRate, std::vector<float> samples);
  // From signed 16-bit PCM.
  static std::shared_ptr<AudioClip> fromInt16(std::string name, int sampleRate,
                                              std::span<const int16_t> samples);

  const std::string& name() const { return name_; }
  int sampleRate() const { return sampleRate_; }
  int channels() const { return 1; }
  size_t sampleCount() const { return samples_.size(); }
  const std::vector<float>& samples() const { return samples_; }
  // Duration at pitch 1 [s].
  double length() const { return double(samples_.size()) / double(sampleRate_); }
  // Largest absolute sample value.
  float peak() const;

 private:
  std::string name_;
  int sampleRate_;
  std::vector<float> samples_;
};

using AudioClipRef = std::shared_ptr<const AudioClip>;

}  // namespace engine::audio
