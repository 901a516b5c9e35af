/*
 * Checks generated sounds by computing what they must contain, with no mixer or audio device
 * involved. Tones, sweeps, noise and note sequences come back as clips, whose sample count, rate,
 * peak and individual samples are then inspected. The envelope is pinned down first by hand-worked
 * gains, and the tune test later reuses it with the wave and pitch functions to rebuild a whole
 * sequence sample by sample.
 */
#include "engine/audio/generate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace gen = engine::audio::gen;

namespace {

// No ramps and a full sustain level, so a measured peak is that of the wave alone.
constexpr gen::Envelope kFlat{0.0f, 0.0f, 1.0f, 0.0f};

TEST(AudioGenerate, EnvelopeKnownValues) {
  const gen::Envelope env{0.1f, 0.1f, 0.5f, 0.2f};
  struct Case {
    float t, gain;
  };
  // For a sound of 1 s: 0.15 is half-way down the decay from 1 to 0.5, giving 0.75. The release
  // starts at 1.0 - 0.2 = 0.8, so 0.9 is half-way from 0.5 to 0. Times outside the sound give 0.
  const Case cases[] = {{0.0f, 0.0f}, {0.05f, 0.5f}, {0.1f, 1.0f}, {0.15f, 0.75f}, {0.5f, 0.5f},
                        {0.8f, 0.5f}, {0.9f, 0.25f}, {1.0f, 0.0f}, {-0.1f, 0.0f},  {1.1f, 0.0f}};
  for (const Case& c : cases)
    EXPECT_NEAR(gen::envelopeGain(env, c.t, 1.0f), c.gain, 1e-5f) << "t=" << c.t;
  // A sound shorter than attack + decay + release: the release keeps its length, the rest
  // shrinks; the gain stays continuous and in [0, 1].
  float prev = 0.0f;
  // The 0.2 s release leaves 0.05 s for attack and decay together. One step is 0.25 ms, so a
  // continuous ramp stays well under the 0.1 bound and a jump does not.
  for (int i = 0; i <= 1000; ++i) {
    float g = gen::envelopeGain(env, 0.25f * float(i) / 1000.0f, 0.25f);
    EXPECT_GE(g, 0.0f);
    EXPECT_LE(g, 1.0f);
    EXPECT_LT(std::fabs(g - prev), 0.1f) << i;
    prev = g;
  }
}

TEST(AudioGenerate, LengthsRatesAndPeaks) {
  struct Case {
    const char* what;
    engine::audio::AudioClipRef clip;
    size_t samples;
    int rate;
    float peakLo, peakHi;
  };
  // Sample counts are seconds times rate, as in 0.5 * 44100 = 22050. Sine, triangle and saw get a
  // range because samples can miss the crest; square and noise must reach their amplitude, even
  // after the low-pass.
  const Case cases[] = {
      {"sine", gen::tone("a", 440.0f, 0.5f, gen::Waveform::Sine, 0.5f, kFlat), 22050, 44100, 0.499f,
       0.5f},
      {"square 48k", gen::tone("b", 100.0f, 0.25f, gen::Waveform::Square, 0.8f, kFlat, 48000),
       12000, 48000, 0.8f, 0.8f},
      {"triangle", gen::tone("c", 50.0f, 0.1f, gen::Waveform::Triangle, 1.0f, kFlat), 4410, 44100,
       0.99f, 1.0f},
      {"enveloped sine",
       gen::tone("d", 440.0f, 1.0f, gen::Waveform::Sine, 0.5f, {0.1f, 0.1f, 0.5f, 0.2f}), 44100,
       44100, 0.45f, 0.5f},
      {"noise", gen::noiseBurst("e", 0.3f, 0.7f), 13230, 44100, 0.7f, 0.7f},
      {"low-passed noise", gen::noiseBurst("f", 0.3f, 0.4f, {}, 800.0f, 7), 13230, 44100, 0.4f,
       0.4f},
      {"sweep", gen::sweep("g", 800.0f, 100.0f, 0.2f, gen::Waveform::Saw, 0.6f, kFlat), 8820, 44100,
       0.55f, 0.6f},
      // 120 bpm, 2 bars of 4 beats: 4 s.
      {"sequence", gen::sequence("h", 120.0f, 2, {{{{60, 1}, {-1, 1}, {64, 2}}}}), 176400, 44100,
       0.1f, 0.2f},
      {"bad length", gen::tone("i", 440.0f, -1.0f), 0, 44100, 0.0f, 0.0f},
      {"bad frequency", gen::tone("j", 0.0f, 1.0f), 0, 44100, 0.0f, 0.0f},
      {"bad tempo", gen::sequence("k", 5.0f, 1, {}), 0, 44100, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Bad arguments must give an empty clip, not a null one.
    ASSERT_TRUE(c.clip);
    EXPECT_EQ(c.clip->sampleCount(), c.samples);
    EXPECT_EQ(c.clip->sampleRate(), c.rate);
    EXPECT_NEAR(c.clip->length(), double(c.samples) / c.rate, 1e-9);
    EXPECT_GE(c.clip->peak(), c.peakLo);
    EXPECT_LE(c.clip->peak(), c.peakHi + 1e-6f);
  }
}

TEST(AudioGenerate, NoiseIsReproducibleAndSeeded) {
  auto a = gen::noiseBurst("a", 0.05f, 0.5f, {}, 0.0f, 3);
  auto b = gen::noiseBurst("b", 0.05f, 0.5f, {}, 0.0f, 3);
  auto c = gen::noiseBurst("c", 0.05f, 0.5f, {}, 0.0f, 4);
  EXPECT_EQ(a->samples(), b->samples());
  EXPECT_NE(a->samples(), c->samples());
}

TEST(AudioGenerate, SequenceRestsAreSilentAndNotesSound) {
  // One beat at 60 bpm is one second: note, rest, note, rest.
  auto clip =
      gen::sequence("s", 60.0f, 1, {{{{69, 1}, {-1, 1}}, gen::Waveform::Sine, 0.5f, kFlat}}, 8000);
  // The pattern lasts two beats and the bar four, so it is played twice: 4 s * 8000 = 32000
  // samples.
  ASSERT_EQ(clip->sampleCount(), 32000u);
  auto peakOf = [&](size_t from, size_t to) {
    float p = 0;
    for (size_t i = from; i < to; ++i) p = std::max(p, std::fabs(clip->samples()[i]));
    return p;
  };
  EXPECT_GT(peakOf(0, 8000), 0.45f);
  EXPECT_EQ(peakOf(8000, 16000), 0.0f);
  EXPECT_GT(peakOf(16000, 24000), 0.45f);
  EXPECT_EQ(peakOf(24000, 32000), 0.0f);
}

// Every sample of a two-track tune, mixed in stretches over the cores, is the sum of its
// tracks' notes at that sample: none is missed or added twice where the stretches meet.
TEST(AudioGenerate, ATuneIsTheSumOfItsTracksAtEverySample) {
  const gen::Envelope env{0.01f, 0.05f, 0.6f, 0.05f};
  const std::vector<gen::Track> tracks = {
      {{{45, 1}, {-1, 0.5f}, {48, 1.5f}}, gen::Waveform::Triangle, 0.3f, env},
      {{{57, 0.75f}, {64, 0.25f}, {-1, 1}}, gen::Waveform::Square, 0.1f, env}};
  auto clip = gen::sequence("tune", 96.0f, 4, tracks);
  const double beat = 60.0 / 96.0;
  std::vector<float> want(clip->sampleCount(), 0.0f);
  for (const gen::Track& t : tracks)
    for (double start = 0; start * beat < 10.0;)
      for (const gen::Note& n : t.notes) {
        const double t0 = start * beat, len = std::min(n.beats * beat, 10.0 - t0);
        // Advances before the skip below, so rests take up time too: note 48 starts at beat 1.5,
        // which is 0.9375 s.
        start += n.beats;
        if (n.midi < 0 || t0 >= 10.0) continue;
        const size_t i0 = size_t(std::lround(t0 * 44100));
        // The inner min keeps the unsigned subtraction from wrapping when a start lies past the
        // end.
        const size_t count =
            std::min(want.size() - std::min(want.size(), i0), size_t(std::lround(len * 44100)));
        // Phase and envelope both count from the note's own start.
        for (size_t k = 0; k < count; ++k)
          want[i0 + k] += t.amplitude *
                          gen::waveSample(t.wave, gen::midiToHz(n.midi) * double(k) / 44100) *
                          gen::envelopeGain(t.env, float(k) / 44100.0f, float(len));
      }
  ASSERT_EQ(want.size(), 441000u);  // 4 bars at 96 bpm: 10 s
  // Equality is exact, so a changed order of float operations in the generator can fail here.
  for (size_t i = 0; i < want.size(); ++i)
    ASSERT_EQ(clip->samples()[i], std::clamp(want[i], -1.0f, 1.0f)) << "sample " << i;
}

TEST(AudioGenerate, Int16ClipsAndBadRates) {
  const int16_t pcm[] = {0, 16384, -32768, 32767};
  auto clip = engine::audio::AudioClip::fromInt16("p", 22050, pcm);
  ASSERT_EQ(clip->sampleCount(), 4u);
  EXPECT_FLOAT_EQ(clip->samples()[1], 0.5f);
  EXPECT_FLOAT_EQ(clip->samples()[2], -1.0f);
  // The peak is a magnitude: it comes from -32768, as 32767 scales to just under 1.
  EXPECT_FLOAT_EQ(clip->peak(), 1.0f);
  // A refused rate drops the samples and leaves the default rate.
  engine::audio::AudioClip bad("bad", 100, {0.5f, 0.5f});
  EXPECT_EQ(bad.sampleCount(), 0u);
  EXPECT_EQ(bad.sampleRate(), 44100);
}

}  // namespace
