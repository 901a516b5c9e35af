// The mixer: the set of playing voices, shared between the main thread (start, stop, set) and the
// device's callback thread (render). Every member takes the mixer's lock, so callers never hold
// a voice across calls: they keep its id, which reads as inactive once the voice has ended.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/audio/clip.h"

namespace engine::audio {

class Mixer {
 public:
  static constexpr size_t kMaxVoices = 64;

  // Starts a voice and returns its id (never 0). When every slot is taken the oldest voice that
  // does not loop is dropped for it; when all of them loop the request is refused (0).
  // gain [>= 0], pitch [Limit: 0..3; 0 stands still].
  uint64_t start(AudioClipRef clip, float gain, float pitch, bool loop);
  // Returns whether the voice is active (see active()).
  bool set(uint64_t id, float gain, float pitch, bool paused, bool loop);
  void stop(uint64_t id);
  // Exists and has not reached its end (paused voices are active).
  bool active(uint64_t id) const;
  bool paused(uint64_t id) const;
  // Play position of a voice in its clip [s]; 0 when it is not active.
  double position(uint64_t id) const;

  // Pauses every voice (the device renders silence, the clock stands still).
  void setPaused(bool paused);
  bool pausedAll() const;

  // Device thread: writes `frames` frames of `channels` interleaved floats at `rate` [Hz] and
  // advances the voices. The mono mix goes to every channel, clipped to [-1, 1].
  void render(float* out, int frames, int channels, int rate);
  // Silent clock: advances every voice by `seconds` of real time (scaled by each voice's pitch).
  void advance(double seconds);

  // Drops ended voices (main thread, once a frame).
  void collect();
  size_t voiceCount() const;

 private:
  struct Voice {
    uint64_t id;
    AudioClipRef clip;
    double position;  // [clip samples]
    float gain;
    float pitch;
    bool loop;
    bool paused;
    bool ended;
  };
  // Moves a voice on by `samples` clip samples, wrapping loops and ending the others.
  static void step(Voice& v, double samples);
  Voice* find(uint64_t id);
  const Voice* find(uint64_t id) const;

  mutable std::mutex mutex_;
  std::vector<Voice> voices_;
  uint64_t nextId_ = 1;
  bool pausedAll_ = false;
};

}  // namespace engine::audio
