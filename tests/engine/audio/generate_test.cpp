#include "engine/audio/generate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gen = engine::audio::gen;

namespace {

constexpr gen::Envelope kFlat{0.0f, 0.0f, 1.0f, 0.0f};

TEST(AudioGenerate, EnvelopeKnownValues) {
  const gen::Envelope env{0.1f, 0.1f, 0.5f, 0.2f};
  struct Case {
    float t, gain;
  };
  const Case cases[] = {{0.0f, 0.0f}, {0.05f, 0.5f}, {0.1f, 1.0f}, {0.15f, 0.75f}, {0.5f, 0.5f},
                        {0.8f, 0.5f}, {0.9f, 0.25f}, {1.0f, 0.0f}, {-0.1f, 0.0f},  {1.1f, 0.0f}};
  for (const Case& c : cases)
    EXPECT_NEAR(gen::envelopeGain(env, c.t, 1.0f), c.gain, 1e-5f) << "t=" << c.t;
  // A sound shorter than attack + decay + release: the release keeps its length, the rest
  // shrinks; the gain stays continuous and in [0, 1].
  float prev = 0.0f;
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

TEST(AudioGenerate, Int16ClipsAndBadRates) {
  const int16_t pcm[] = {0, 16384, -32768, 32767};
  auto clip = engine::audio::AudioClip::fromInt16("p", 22050, pcm);
  ASSERT_EQ(clip->sampleCount(), 4u);
  EXPECT_FLOAT_EQ(clip->samples()[1], 0.5f);
  EXPECT_FLOAT_EQ(clip->samples()[2], -1.0f);
  EXPECT_FLOAT_EQ(clip->peak(), 1.0f);
  engine::audio::AudioClip bad("bad", 100, {0.5f, 0.5f});
  EXPECT_EQ(bad.sampleCount(), 0u);
  EXPECT_EQ(bad.sampleRate(), 44100);
}

}  // namespace
