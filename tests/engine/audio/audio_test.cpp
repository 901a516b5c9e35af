#include "engine/audio/audio.h"
#include "engine/core/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "engine/audio/generate.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace audio = engine::audio;

namespace {

// 1/64 s is exact in binary, so frame counts below are exact.
constexpr float kStep = 1.0f / 64.0f;

// A clip of `seconds` holding one constant level (so rendered output shows the gain).
audio::AudioClipRef constantClip(double seconds, float level = 1.0f, int rate = 48000) {
  return std::make_shared<audio::AudioClip>("c", rate,
                                            std::vector<float>(size_t(seconds * rate), level));
}

struct AudioTest : ::testing::Test {
  engine::Engine e;
  audio::AudioSystem* sys = audio::install(e, true);
  void frames(int n) {
    for (int i = 0; i < n; ++i) e.frame(kStep);
  }
  audio::AudioSource* source(audio::AudioClipRef clip, bool playOnAwake = false) {
    auto* s = engine::createObject("Speaker")->addComponent<audio::AudioSource>();
    s->playOnAwake = playOnAwake;
    s->clip = std::move(clip);
    return s;
  }
  // Frames run until the source stops playing (capped).
  int framesUntilSilent(audio::AudioSource& s, int cap = 1000) {
    int n = 0;
    while (s.isPlaying() && n < cap) {
      e.frame(kStep);
      ++n;
    }
    return n;
  }
  // The level the mixer puts out now (one rendered frame, mono).
  float level() {
    float out = 0;
    sys->mixer().render(&out, 1, 1, 48000);
    return out;
  }
};

TEST_F(AudioTest, IsPlayingLastsTheClipLengthOverPitch) {
  struct Case {
    float pitch;
    int frames;  // 0.5 s at 1/64 s a frame is 32 frames at pitch 1
  };
  for (Case c : {Case{1.0f, 32}, Case{2.0f, 16}, Case{0.5f, 64}}) {
    auto* s = source(constantClip(0.5));
    s->pitch = c.pitch;
    s->play();
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(framesUntilSilent(*s), c.frames) << "pitch " << c.pitch;
  }
}

TEST_F(AudioTest, TimeScaleDoesNotStretchSoundButSystemPauseHoldsIt) {
  auto* s = source(constantClip(0.25));
  e.time().setTimeScale(0.0f);
  s->play();
  EXPECT_EQ(framesUntilSilent(*s), 16);

  e.time().setTimeScale(1.0f);
  s->play();
  frames(8);
  sys->pause(true);
  frames(100);
  EXPECT_TRUE(s->isPlaying()) << "a held voice still counts as playing";
  EXPECT_EQ(level(), 0.0f);
  sys->pause(false);
  EXPECT_EQ(framesUntilSilent(*s), 8);
}

TEST_F(AudioTest, OneShotsLoopStopAndPause) {
  auto* s = source(nullptr);
  s->playOneShot(constantClip(0.125), 1.0f);  // 8 frames
  s->playOneShot(constantClip(0.25), 0.5f);   // 16 frames
  EXPECT_TRUE(s->isPlaying());
  EXPECT_EQ(framesUntilSilent(*s), 16) << "playing until the longest one-shot ends";

  // A looping main clip never ends on its own; stop() ends it and its one-shots.
  s->clip = constantClip(0.125);
  s->loop = true;
  s->play();
  s->playOneShot(constantClip(1.0));
  frames(40);
  EXPECT_TRUE(s->isPlaying());
  s->stop();
  EXPECT_FALSE(s->isPlaying());
  frames(1);
  EXPECT_EQ(sys->mixer().voiceCount(), 0u);

  // Switching loop off lets the round under way finish: 4 of its 8 frames are left.
  s->play();
  frames(20);
  s->loop = false;
  EXPECT_EQ(framesUntilSilent(*s), 4);

  // Paused: not playing, and the position holds.
  s->loop = false;
  s->clip = constantClip(0.25);
  s->play();
  frames(4);
  s->pause();
  EXPECT_FALSE(s->isPlaying());
  frames(50);
  EXPECT_DOUBLE_EQ(s->time(), 4 * double(kStep));
  s->unPause();
  EXPECT_EQ(framesUntilSilent(*s), 12);
}

TEST_F(AudioTest, PlayRestartsTheMainClipOnly) {
  auto* s = source(constantClip(0.25));
  s->play();
  s->playOneShot(constantClip(0.5));
  frames(8);
  s->play();
  EXPECT_DOUBLE_EQ(s->time(), 0.0);
  frames(16);
  EXPECT_TRUE(s->isPlaying()) << "the one-shot is still sounding";
  EXPECT_EQ(s->time(), 0.0) << "the main clip has ended";
  EXPECT_EQ(framesUntilSilent(*s), 8);
}

TEST_F(AudioTest, PlayOnAwakeFollowsActivationAndClones) {
  // A music object: plays while active, silent while inactive, starts again when re-activated.
  engine::Object* music = engine::createObject("Music");
  music->setActive(false);
  auto* s = music->addComponent<audio::AudioSource>();
  s->clip = constantClip(1.0);
  s->loop = true;
  s->group = audio::AudioGroup::Music;
  EXPECT_FALSE(s->isPlaying());
  music->setActive(true);
  EXPECT_TRUE(s->isPlaying());
  music->setActive(false);
  EXPECT_FALSE(s->isPlaying());

  {
    engine::LogCapture log;
    s->play();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(log.count("cannot play while disabled"), 1);
  }

  // A one-shot sound object cloned from a template sounds at once and for its clip's length.
  auto click = constantClip(0.125);
  auto tmpl = e.resources().addTemplate("Click", [click](engine::Object& root) {
    root.addComponent<audio::AudioSource>()->clip = click;
  });
  engine::Object* clone = engine::instantiate(tmpl, engine::Vec3{1, 2, 3}, engine::Quat{});
  auto* cs = clone->getComponent<audio::AudioSource>();
  ASSERT_TRUE(cs);
  EXPECT_TRUE(cs->isPlaying());
  EXPECT_EQ(framesUntilSilent(*cs), 8);

  // Destroying a sounding object silences it.
  cs->clip = constantClip(5.0);
  cs->play();
  engine::destroy(clone);
  frames(2);
  EXPECT_EQ(sys->mixer().voiceCount(), 0u);
}

// The system keeps a list of the sources with voices: a source that fell silent (stopped, its
// sounds ended, switched off) and plays again is listed again, so its settings keep reaching its
// voices.
TEST_F(AudioTest, SettingsReachTheVoicesOfASourceThatFellSilentAndPlaysAgain) {
  auto* s = source(constantClip(0.25, 0.8f));  // 16 frames
  const std::pair<const char*, std::function<void()>> silencers[] = {
      {"stopped", [&] { s->stop(); }},
      {"sounds ended", [&] { frames(20); }},
      {"switched off and on",
       [&] {
         s->setEnabled(false);
         s->setEnabled(true);
       }},
  };
  for (const auto& [what, silence] : silencers) {
    SCOPED_TRACE(what);
    s->volume = 1;
    s->play();
    s->playOneShot(constantClip(0.25, 0.1f));
    frames(1);
    EXPECT_NEAR(level(), 0.9f, 1e-5f);
    s->volume = 0.5f;
    frames(1);
    EXPECT_NEAR(level(), 0.45f, 1e-5f);
    silence();
    frames(1);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_NEAR(level(), 0.0f, 1e-6f);
  }
  // Once more after the last way, and a second source beside it.
  auto* other = source(constantClip(0.25, 0.2f));
  s->volume = 1;
  s->play();
  other->play();
  s->volume = 0.5f;
  other->volume = 0.5f;
  frames(1);
  EXPECT_NEAR(level(), 0.5f, 1e-5f);
}

TEST_F(AudioTest, GainOfVolumesGroupsMuteAndDistance) {
  auto* s = source(constantClip(10.0, 0.8f));
  engine::Object* ears = engine::createObject("Ears");
  ears->addComponent<audio::AudioListener>();
  struct Case {
    const char* what;
    float master, music, effects, volume;
    bool mute;
    audio::AudioGroup group;
    float blend, distance;
    float level;
  };
  const Case cases[] = {
      {"full", 1, 1, 1, 1, false, audio::AudioGroup::Effects, 0, 0, 0.8f},
      {"source volume", 1, 1, 1, 0.5f, false, audio::AudioGroup::Effects, 0, 0, 0.4f},
      {"master", 0.25f, 1, 1, 1, false, audio::AudioGroup::Effects, 0, 0, 0.2f},
      {"effects group", 1, 1, 0.5f, 0.5f, false, audio::AudioGroup::Effects, 0, 0, 0.2f},
      {"music group ignores effects", 1, 0.5f, 0, 1, false, audio::AudioGroup::Music, 0, 0, 0.4f},
      {"mute", 1, 1, 1, 1, true, audio::AudioGroup::Effects, 0, 0, 0.0f},
      {"volume clamped", 1, 1, 1, 7, false, audio::AudioGroup::Effects, 0, 0, 0.8f},
      // Linear fall between minDistance 1 and maxDistance 101: half way at 51.
      {"3D half way", 1, 1, 1, 1, false, audio::AudioGroup::Effects, 1, 51, 0.4f},
      {"3D beyond max", 1, 1, 1, 1, false, audio::AudioGroup::Effects, 1, 500, 0.0f},
      {"half 3D beyond max", 1, 1, 1, 1, false, audio::AudioGroup::Effects, 0.5f, 500, 0.4f},
      {"2D ignores distance", 1, 1, 1, 1, false, audio::AudioGroup::Effects, 0, 500, 0.8f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sys->setMasterVolume(c.master);
    sys->setGroupVolume(audio::AudioGroup::Music, c.music);
    sys->setGroupVolume(audio::AudioGroup::Effects, c.effects);
    s->volume = c.volume;
    s->mute = c.mute;
    s->group = c.group;
    s->spatialBlend = c.blend;
    s->maxDistance = 101;
    s->transform().setPosition({0, 0, c.distance});
    s->play();
    EXPECT_NEAR(level(), c.level, 1e-5f);
    // Changed settings reach a playing voice by the next frame.
    s->volume = c.volume / 2;
    frames(1);
    EXPECT_NEAR(level(), c.level * std::min(1.0f, c.volume / 2) / std::min(1.0f, c.volume), 1e-5f);
  }
  engine::LogCapture log;
  sys->setMasterVolume(NAN);
  EXPECT_EQ(sys->masterVolume(), 1.0f);
  EXPECT_TRUE(log.contains("refused"));
}

TEST(AudioMixer, ResamplesLinearlyAndLoopsSeamlessly) {
  audio::Mixer m;
  // A ramp at 24000 Hz played into 48000 Hz: every other output frame is a midpoint.
  auto ramp =
      std::make_shared<audio::AudioClip>("r", 24000, std::vector<float>{0.0f, 0.2f, 0.4f, 0.6f});
  uint64_t id = m.start(ramp, 1.0f, 1.0f, true);
  float out[12];
  m.render(out, 6, 2, 48000);
  const float expect[] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(out[2 * i], expect[i], 1e-6f) << i;
    EXPECT_EQ(out[2 * i], out[2 * i + 1]) << "mono copied to both channels";
  }
  // Towards the end of the loop it interpolates back to the first sample.
  m.render(out, 3, 1, 48000);
  EXPECT_NEAR(out[0], 0.6f, 1e-6f);
  EXPECT_NEAR(out[1], 0.3f, 1e-6f);
  EXPECT_NEAR(out[2], 0.0f, 1e-6f);
  EXPECT_TRUE(m.active(id));
  // Loud voices add up and clip at 1.
  m.start(constantClip(1.0, 0.9f), 1.0f, 1.0f, false);
  m.start(constantClip(1.0, 0.9f), 1.0f, 1.0f, false);
  m.render(out, 1, 1, 48000);
  EXPECT_EQ(out[0], 1.0f);
}

TEST(AudioMixer, VoiceLimitDropsTheOldestOneShot) {
  audio::Mixer m;
  uint64_t looping = m.start(constantClip(0.1), 1, 1, true);
  uint64_t first = m.start(constantClip(0.1), 1, 1, false);
  for (size_t i = 2; i < audio::Mixer::kMaxVoices; ++i) m.start(constantClip(0.1), 1, 1, false);
  uint64_t extra = m.start(constantClip(0.1), 1, 1, false);
  EXPECT_NE(extra, 0u);
  EXPECT_EQ(m.voiceCount(), audio::Mixer::kMaxVoices);
  EXPECT_TRUE(m.active(looping));
  EXPECT_FALSE(m.active(first));
}

// SDL reads the driver from the environment when its audio subsystem starts.
struct DriverEnv {
  explicit DriverEnv(const char* driver) { setenv("SDL_AUDIODRIVER", driver, 1); }
  ~DriverEnv() { unsetenv("SDL_AUDIODRIVER"); }
};

TEST(AudioDevice, UnopenableDeviceFallsBackToTheSilentClock) {
  for (const char* driver : {"no-such-driver", "dummy"}) {
    SCOPED_TRACE(driver);
    DriverEnv env(driver);
    engine::LogCapture log;
    engine::Engine e;
    audio::AudioSystem* sys = audio::install(e, false);
    EXPECT_TRUE(sys->silent());
    EXPECT_EQ(sys->backendName(), "silent");
    EXPECT_EQ(log.count("Audio:"), 1) << log.text();
    EXPECT_TRUE(log.contains("silently"));
    // The game plays on: sources still last their clip's length.
    auto* s = engine::createObject("S")->addComponent<audio::AudioSource>();
    s->clip = constantClip(0.25);
    s->play();
    int n = 0;
    while (s->isPlaying() && n < 100) {
      e.frame(kStep);
      ++n;
    }
    EXPECT_EQ(n, 16);
  }
}

TEST(AudioDevice, TheDeviceThreadPlaysVoicesToTheirEnd) {
  // SDL's dummy driver runs the device callback in real time: the voice ends without frames.
  DriverEnv env("dummy");
  engine::Engine e;
  auto* sys = e.addSubsystem(std::make_unique<audio::AudioSystem>(false, true));
  ASSERT_FALSE(sys->silent());
  EXPECT_EQ(sys->backendName(), "sdl:dummy");
  auto* s = engine::createObject("S")->addComponent<audio::AudioSource>();
  s->clip = constantClip(0.05);
  s->play();
  EXPECT_TRUE(s->isPlaying());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (s->isPlaying() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(s->isPlaying());
}

TEST(AudioDevice, SourcesWithoutAnAudioSystemWarnOnceAndStaySilent) {
  engine::Engine e;
  engine::LogCapture log;
  auto* s = engine::createObject("S")->addComponent<audio::AudioSource>();
  s->clip = constantClip(0.25);
  s->play();
  s->play();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(log.count("no audio system"), 1);
}

}  // namespace

TEST(AudioFocus, SoundHoldsWhileTheWindowHasLostTheFocus) {
  engine::Engine e;
  auto* audio = engine::audio::install(e, true);
  EXPECT_FALSE(audio->paused());
  engine::notifyFocus(false);
  EXPECT_TRUE(audio->paused());
  engine::notifyFocus(true);
  EXPECT_FALSE(audio->paused());
}
