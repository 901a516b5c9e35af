// Clip generators for content: tones, noise bursts, envelopes and short sequenced loops for
// music. Everything is mono float PCM; the default rate is 44100 Hz. The same inputs always give
// the same samples (noise takes a seed), so content and tests are reproducible.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/clip.h"

namespace engine::audio::gen {

inline constexpr int kDefaultRate = 44100;

enum class Waveform { Sine, Square, Triangle, Saw };

// Attack, decay and release [s, Limit: >= 0]; sustain level [0, 1]. The release is the tail of
// the sound: a clip of length L holds the sustain level until L - release, then falls to 0.
struct Envelope {
  float attack = 0.005f;
  float decay = 0.0f;
  float sustain = 1.0f;
  float release = 0.005f;
};

// The envelope's gain at `t` [s] into a sound lasting `length` [s]. Attack and decay are
// shortened (in proportion) when they and the release do not fit the length.
float envelopeGain(const Envelope& env, float t, float length);
// Multiplies the samples by the envelope over their whole length.
void applyEnvelope(std::vector<float>& samples, int sampleRate, const Envelope& env);

// One cycle of `wave` at phase [0, 1), in [-1, 1].
float waveSample(Waveform wave, double phase);

// A tone: frequency [Hz, > 0], length [s, Limit: 0..600], amplitude [0, 1] (the peak level).
AudioClipRef tone(std::string name, float frequency, float seconds, Waveform wave = Waveform::Sine,
                  float amplitude = 0.5f, Envelope env = {}, int sampleRate = kDefaultRate);

// White noise, optionally low-passed (cutoff [Hz]; 0 keeps it white), shaped by an envelope and
// normalised so its peak is `amplitude`.
AudioClipRef noiseBurst(std::string name, float seconds, float amplitude = 0.5f,
                        Envelope env = {0.002f, 0.05f, 0.3f, 0.1f}, float lowPassHz = 0.0f,
                        uint32_t seed = 1, int sampleRate = kDefaultRate);

// A frequency sweep (for shots, explosions, alerts): from `startHz` to `endHz` exponentially.
AudioClipRef sweep(std::string name, float startHz, float endHz, float seconds,
                   Waveform wave = Waveform::Sine, float amplitude = 0.5f, Envelope env = {},
                   int sampleRate = kDefaultRate);

// One step of a sequence: a MIDI note number (69 = A4 = 440 Hz; < 0 is a rest) held for
// `beats` beats.
struct Note {
  int midi = -1;
  float beats = 1.0f;
};
float midiToHz(int midi);

// A track of a loop: its notes play one after another from the loop's start, each shaped by the
// envelope; the track repeats when it is shorter than the loop.
struct Track {
  std::vector<Note> notes;
  Waveform wave = Waveform::Square;
  float amplitude = 0.2f;
  Envelope env = {0.005f, 0.05f, 0.6f, 0.05f};
};

// A seamless music loop of `bars` bars of 4 beats at `bpm` [Limit: 20..400] mixing the tracks
// (sum clipped to [-1, 1]). Play it on a looping source.
AudioClipRef sequence(std::string name, float bpm, int bars, const std::vector<Track>& tracks,
                      int sampleRate = kDefaultRate);

}  // namespace engine::audio::gen
