// Audio: the system (mixer and output backend), sources and the listener.
//
//   engine::audio::install(engine, headless);   // once, at set-up
//   auto* src = object->addComponent<engine::audio::AudioSource>();
//   src->clip = engine::resources().load<engine::audio::AudioClip>("Click");
//   src->play();  src->playOneShot(otherClip, 0.5f);  src->isPlaying();
//
// Output: SDL2 audio on the desktop (a callback mixes the active voices on SDL's audio thread).
// Headless runs, and desktop runs whose device cannot be opened, use the silent clock: voices
// advance by the frame's real (unscaled) step, so isPlaying() lasts a clip's length divided by
// its pitch and nothing is heard. Audio follows real time: the time scale does not slow or stop
// it; pause(true) on the system does (the platform calls it on focus loss).
//
// Gain of a voice = master volume x group volume (music or effects) x source volume x one-shot
// scale x distance attenuation (blended by spatialBlend) x (mute ? 0 : 1). Output is mono copied
// to every channel: no panning.
//
// Sections: AudioGroup; AudioSystem; AudioListener; AudioSource; install.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/clip.h"
#include "engine/audio/mixer.h"
#include "engine/core/behaviour.h"
#include "engine/core/subsystem.h"

namespace engine {
class Engine;
}

namespace engine::audio {

class AudioSource;
class AudioListener;

// ---------------------------------------------------------------------------------------------
// AudioGroup: which volume of the mix a source follows.
// ---------------------------------------------------------------------------------------------
enum class AudioGroup { Music, Effects };

// ---------------------------------------------------------------------------------------------
// AudioSystem: the engine module. One per engine; AudioSystem::current() finds it.
// ---------------------------------------------------------------------------------------------
class AudioSystem : public Subsystem {
 public:
  class Backend;
  // Headless: the silent clock. Otherwise tries SDL2 and falls back to the silent clock with one
  // log line when the device cannot be opened (or SDL offers only its dummy or disk driver).
  // `acceptDummyDriver` keeps SDL's dummy driver (which runs the device thread in real time
  // without a speaker): tests use it to exercise the device path.
  explicit AudioSystem(bool headless, bool acceptDummyDriver = false);
  ~AudioSystem() override;

  static AudioSystem* current() { return current_; }

  const char* name() const override { return "audio"; }
  // Advances the silent clock, pushes the sources' settings to their voices, drops ended voices.
  void onInput() override;

  // "silent" or "sdl:<driver>".
  const std::string& backendName() const { return backendName_; }
  bool silent() const;
  // Output rate [Hz] (the silent clock reports 48000).
  int outputRate() const { return outputRate_; }

  // [0, 1]; other values are clamped, non-finite ones refused with a log line.
  void setMasterVolume(float v);
  float masterVolume() const { return master_; }
  void setGroupVolume(AudioGroup g, float v);
  float groupVolume(AudioGroup g) const { return group_[int(g)]; }

  // Holds every voice where it is (focus loss, pause menus). Sources keep reporting isPlaying().
  void pause(bool paused);
  bool paused() const { return mixer_.pausedAll(); }

  Mixer& mixer() { return mixer_; }
  // The listener in use: the first enabled one, or nullptr.
  AudioListener* listener() const;

 private:
  int focusListener_ = -1;
  friend class AudioSource;
  friend class AudioListener;
  void addSource(AudioSource& s);
  void removeSource(AudioSource& s);
  void addListener(AudioListener& l);
  void removeListener(AudioListener& l);
  // The gain the mixer applies for `s` (without a one-shot's own scale), heard at `ears` (the
  // listener's position; none: sources are heard at full level).
  float gainFor(const AudioSource& s) const;
  float gainFor(const AudioSource& s, const Vec3* ears) const;
  // Pushes the source's settings to its voices and forgets those that ended.
  void sync(AudioSource& s);
  void sync(AudioSource& s, const Vec3* ears);

  static AudioSystem* current_;
  Mixer mixer_;
  std::unique_ptr<Backend> backend_;
  std::string backendName_ = "silent";
  int outputRate_ = 48000;
  float master_ = 1.0f;
  float group_[2] = {1.0f, 1.0f};
  std::vector<Ref<AudioSource>> sources_;  // those with voices (and those just enabled)
  std::vector<Ref<AudioListener>> listeners_;
  uint64_t serial_;  // names this system in AudioSource::listedBy_
};

// ---------------------------------------------------------------------------------------------
// AudioListener: where the ears are (for sources with spatialBlend > 0). One is expected; a
// second one enabled at the same time is ignored with a log line.
// ---------------------------------------------------------------------------------------------
class AudioListener : public Behaviour {
 public:
  void onEnable() override;
  void onDisable() override;
};

// ---------------------------------------------------------------------------------------------
// AudioSource: plays clips on its object. Editor values are the public fields; changes to them
// reach the playing voices at the start of the next frame (and at once for voices started after).
// ---------------------------------------------------------------------------------------------
class AudioSource : public Behaviour {
 public:
  AudioClipRef clip;
  float volume = 1.0f;         // [0, 1]
  float pitch = 1.0f;          // speed and pitch factor [Limit: 0..3]; 2 plays twice as fast
  bool loop = false;           // the main clip starts again at its end
  bool playOnAwake = true;     // play `clip` each time the source becomes enabled
  bool mute = false;           // plays on, silently
  float spatialBlend = 0.0f;   // 0: heard everywhere alike; 1: attenuated by distance
  float minDistance = 1.0f;    // full level up to here [world units]
  float maxDistance = 500.0f;  // silent from here (linear fall in between) [world units]
  AudioGroup group = AudioGroup::Effects;

  // Starts `clip` from its beginning (stopping the source's previous main clip; one-shots play
  // on). Logs a warning when no clip is set or no audio system is installed.
  void play();
  // Plays `oneShot` once on top of whatever plays, at volume x volumeScale [0, 1]. Follows the
  // source's pitch, mute and volume while it plays; stop() ends it too.
  void playOneShot(const AudioClipRef& oneShot, float volumeScale = 1.0f);
  // Ends the main clip and every one-shot of the source.
  void stop();
  // Holds and resumes the source's voices; a paused source is not playing.
  void pause();
  void unPause();
  // Whether the main clip or any one-shot of this source is sounding (not paused).
  bool isPlaying() const;
  // Play position of the main clip [s] (0 when it is not playing).
  double time() const;

  void onEnable() override;
  void onDisable() override;
  std::string summary() const override;
  const OperationTable* operations() const override;

 private:
  friend class AudioSystem;
  struct OneShot {
    uint64_t id;
    float scale;
  };
  uint64_t main_ = 0;
  std::vector<OneShot> oneShots_;
  uint64_t listedBy_ = 0;  // the serial of the system whose sources hold this one (0: none)
  bool paused_ = false;
  bool warnedNoSystem_ = false;
  AudioSystem* system();
};

// Adds the audio system to `engine` (once; a second call returns the first system).
AudioSystem* install(Engine& engine, bool headless);

}  // namespace engine::audio
