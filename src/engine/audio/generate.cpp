/*
 * Synthesises clips as sample buffers: a waveform or seeded noise fills the buffer, an envelope
 * shapes it, and the result is wrapped in an AudioClip. A tone is a sweep whose two frequencies
 * are equal. Sequences work differently: they compute each note's wave and envelope directly into
 * one shared mix, split into ranges on the thread pool. Bad lengths, frequencies or tempos are
 * logged and give an empty clip, so callers get a clip object either way.
 */
#include "engine/audio/generate.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/thread_pool.h"

namespace engine::audio::gen {
namespace {

constexpr double kTwoPi = 6.283185307179586;

size_t sampleCountFor(float seconds, int sampleRate, const std::string& name) {
  if (!std::isfinite(seconds) || seconds < 0.0f || seconds > 600.0f) {
    log::error("Audio generator \"{}\": length {} s is outside 0..600; clip left empty", name,
               seconds);
    return 0;
  }
  return size_t(std::lround(double(seconds) * sampleRate));
}

float sanitize01(float v) {
  return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

// Small deterministic generator (xorshift32) so noise is the same on every machine.
struct Xorshift {
  uint32_t s;
  // Xorshift maps a zero state to zero for good, so a zero seed is swapped for a fixed non-zero
  // one.
  explicit Xorshift(uint32_t seed) : s(seed ? seed : 0x9e3779b9u) {}
  float next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // 2147483648 is 2^31, so the 32-bit state is scaled to 0..2 and then shifted to -1..1.
    return float(s) / 2147483648.0f - 1.0f;
  }
};

}  // namespace

// The release is reserved first, and attack and decay share what is left. With length 0.1, release
// 0.05, attack 0.04 and decay 0.06, the room is 0.05 and k is 0.5, giving attack 0.02 and decay
// 0.03. A release as long as the sound leaves no room, so the gain falls from the sustain level
// straight away.
float envelopeGain(const Envelope& env, float t, float length) {
  float a = std::max(0.0f, env.attack), d = std::max(0.0f, env.decay);
  float r = std::clamp(env.release, 0.0f, std::max(0.0f, length));
  float s = sanitize01(env.sustain);
  float room = std::max(0.0f, length - r);
  if (a + d > room && a + d > 0.0f) {
    float k = room / (a + d);
    a *= k;
    d *= k;
  }
  if (t < 0.0f || t > length) return 0.0f;
  float releaseStart = length - r;
  float level;
  if (t < a)
    level = t / a;
  else if (t < a + d)
    level = 1.0f + (s - 1.0f) * (t - a) / d;
  else
    level = s;
  // The level the release starts from is the one reached at its start.
  if (t >= releaseStart && r > 0.0f) {
    float atRelease = releaseStart < a       ? (a > 0 ? releaseStart / a : 1.0f)
                      : releaseStart < a + d ? 1.0f + (s - 1.0f) * (releaseStart - a) / d
                                             : s;
    level = atRelease * (length - t) / r;
  }
  return std::clamp(level, 0.0f, 1.0f);
}

void applyEnvelope(std::vector<float>& samples, int sampleRate, const Envelope& env) {
  if (samples.empty()) return;
  float length = float(samples.size()) / float(sampleRate);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] *= envelopeGain(env, float(i) / float(sampleRate), length);
}

float waveSample(Waveform wave, double phase) {
  // Subtracting the floor wraps any finite phase into one cycle, negative ones too: -0.25 becomes
  // 0.75.
  phase -= std::floor(phase);
  switch (wave) {
    case Waveform::Sine:
      return float(std::sin(kTwoPi * phase));
    case Waveform::Square:
      return phase < 0.5 ? 1.0f : -1.0f;
    case Waveform::Triangle:
      // Starts at 0 and rises like the sine: 1 at phase 0.25, 0 at 0.5, -1 at 0.75, then back to
      // 0.
      return float(phase < 0.25   ? 4.0 * phase
                   : phase < 0.75 ? 2.0 - 4.0 * phase
                                  : 4.0 * phase - 4.0);
    case Waveform::Saw:
      return float(2.0 * phase - 1.0);
  }
  return 0.0f;
}

AudioClipRef tone(std::string name, float frequency, float seconds, Waveform wave, float amplitude,
                  Envelope env, int sampleRate) {
  return sweep(std::move(name), frequency, frequency, seconds, wave, amplitude, env, sampleRate);
}

AudioClipRef sweep(std::string name, float startHz, float endHz, float seconds, Waveform wave,
                   float amplitude, Envelope env, int sampleRate) {
  size_t n = sampleCountFor(seconds, sampleRate, name);
  if (!(startHz > 0.0f) || !(endHz > 0.0f) || !std::isfinite(startHz) || !std::isfinite(endHz)) {
    log::error("Audio generator \"{}\": frequencies must be above 0 Hz; clip left empty", name);
    n = 0;
  }
  std::vector<float> s(n);
  amplitude = sanitize01(amplitude);
  double phase = 0.0;
  double ratio = double(endHz) / double(startHz);
  for (size_t i = 0; i < n; ++i) {
    double u = n > 1 ? double(i) / double(n - 1) : 0.0;
    // Equal times give equal frequency ratios, so a sweep from 400 to 100 Hz passes 200 Hz halfway
    // (400 x 0.25^0.5), not 250.
    double f = double(startHz) * std::pow(ratio, u);
    s[i] = amplitude * waveSample(wave, phase);
    // The phase is accumulated instead of computed from the time, so the wave stays continuous
    // while its frequency changes.
    phase += f / sampleRate;
    phase -= std::floor(phase);
  }
  applyEnvelope(s, sampleRate, env);
  return std::make_shared<AudioClip>(std::move(name), sampleRate, std::move(s));
}

AudioClipRef noiseBurst(std::string name, float seconds, float amplitude, Envelope env,
                        float lowPassHz, uint32_t seed, int sampleRate) {
  size_t n = sampleCountFor(seconds, sampleRate, name);
  std::vector<float> s(n);
  Xorshift rng(seed);
  // One-pole low pass: y += a * (x - y).
  float a = 1.0f;
  // Without a usable cutoff, a stays 1 and y follows each noise value exactly, which leaves the
  // noise white.
  if (std::isfinite(lowPassHz) && lowPassHz > 0.0f)
    a = float(1.0 - std::exp(-kTwoPi * double(lowPassHz) / sampleRate));
  float y = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    y += a * (rng.next() - y);
    s[i] = y;
  }
  applyEnvelope(s, sampleRate, env);
  float peak = 0.0f;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  // The peak is measured after the filter and the envelope, since both change it. An all-zero or
  // empty buffer takes k = 0 instead of dividing by zero.
  float k = peak > 0.0f ? sanitize01(amplitude) / peak : 0.0f;
  for (float& v : s) v *= k;
  return std::make_shared<AudioClip>(std::move(name), sampleRate, std::move(s));
}

float midiToHz(int midi) {
  // Twelve semitones double the frequency: note 81 gives 880 Hz and note 57 gives 220 Hz.
  return 440.0f * std::pow(2.0f, float(midi - 69) / 12.0f);
}

AudioClipRef sequence(std::string name, float bpm, int bars, const std::vector<Track>& tracks,
                      int sampleRate) {
  if (!std::isfinite(bpm) || bpm < 20.0f || bpm > 400.0f || bars < 1 || bars > 256) {
    log::error("Audio generator \"{}\": tempo {} bpm or {} bars out of range; clip left empty",
               name, bpm, bars);
    return std::make_shared<AudioClip>(std::move(name), sampleRate, std::vector<float>{});
  }
  const double beatSeconds = 60.0 / double(bpm);
  // At 120 bpm a beat lasts 0.5 s, so 2 bars last 4 s, or 176400 samples at 44100 Hz.
  const double loopSeconds = beatSeconds * 4.0 * bars;
  const size_t n = size_t(std::lround(loopSeconds * sampleRate));
  std::vector<float> mix(n, 0.0f);
  // Each stretch of the loop is mixed on its own (on every core: a tune is seconds of samples),
  // from every track and note in order, so each sample is summed as in one pass over all.
  auto mixRange = [&](size_t from, size_t to) {
    // Runs on several threads at once without a lock, so it may write only to samples from..to-1
    // of the mix and must only read the tracks.
    for (const Track& track : tracks) {
      double trackBeats = 0.0;
      for (const Note& note : track.notes) trackBeats += std::max(0.0f, note.beats);
      // A track with no beats would never move startBeat on, and the loop below would not end.
      if (trackBeats <= 0.0) continue;
      const float amp = sanitize01(track.amplitude);
      double startBeat = 0.0;
      // Lay the track end to end until the loop is full; a note crossing the end is cut there.
      while (startBeat * beatSeconds < loopSeconds) {
        for (const Note& note : track.notes) {
          double beats = std::max(0.0f, note.beats);
          double t0 = startBeat * beatSeconds;
          // Moved on before the skip test, so rests still take up their time.
          startBeat += beats;
          if (note.midi < 0 || beats <= 0.0 || t0 >= loopSeconds) continue;
          double len = std::min(beats * beatSeconds, loopSeconds - t0);
          size_t i0 = size_t(std::lround(t0 * sampleRate));
          // The inner min keeps the unsigned subtraction from wrapping round if rounding puts i0
          // past the end of the mix.
          size_t count = std::min(n - std::min(n, i0), size_t(std::lround(len * sampleRate)));
          double f = midiToHz(note.midi);
          // k0 counts from the note's start, while k1 is an index into the mix. For a note at
          // 10000 with 10000 samples and the range 16384..32768, k0 is 6384 and k1 is 20000, so
          // samples 16384 to 19999 are written. A note wholly outside the range writes nothing.
          const size_t k0 = std::max(i0, from) - i0, k1 = std::min(i0 + count, to);
          for (size_t k = k0; i0 + k < k1; ++k) {
            float t = float(k) / float(sampleRate);
            // Phase and envelope depend on k alone, so a range that begins in the middle of a note
            // continues it without a seam.
            mix[i0 + k] += amp * waveSample(track.wave, f * double(k) / sampleRate) *
                           envelopeGain(track.env, t, float(len));
          }
        }
      }
    }
  };
  ThreadPool::main().run(uint32_t(n), 16384,
                         [&](uint32_t from, uint32_t to) { mixRange(from, to); });
  for (float& v : mix) v = std::clamp(v, -1.0f, 1.0f);
  return std::make_shared<AudioClip>(std::move(name), sampleRate, std::move(mix));
}

}  // namespace engine::audio::gen
