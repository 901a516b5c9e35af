/*
 * Plays the sounds of audio sources through a mixer, which an SDL device callback drains when a
 * device could be opened. A source starts voices in the mixer and keeps only their ids; the system
 * lists the source while it has voices. Once a frame onInput() works out each listed source's gain
 * from the volumes and the listener's distance, pushes it to the voices and forgets those that
 * have ended. Without a device onInput() also moves the mixer on by itself, so game code sees
 * sounds start and end all the same. Sources and listeners find the system through the static
 * current_.
 */
#include "engine/audio/audio.h"

#include "engine/core/platform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/sdl/sdl.h"

namespace engine::audio {

AudioSystem* AudioSystem::current_ = nullptr;

// ---------------------------------------------------------------------------------------------
// Backends
// ---------------------------------------------------------------------------------------------
class AudioSystem::Backend {
 public:
  // The system holds its backend by this base and ends playback by destroying it, so the
  // destructor has to be virtual.
  virtual ~Backend() = default;
};

namespace {

class SdlBackend : public AudioSystem::Backend {
 public:
  // Also cleans up after an open() that failed halfway: each step is undone only if it was
  // reached, the device before the subsystem it belongs to.
  ~SdlBackend() override {
    if (device_) lib_->SDL_CloseAudioDevice(device_);
    if (initialised_) lib_->SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  // Opens the default device with a callback that renders `mixer`; false with `why` when no
  // real device is there.
  bool open(Mixer& mixer, bool acceptDummy, std::string& why) {
    lib_ = engine::sdl::api(&why);
    if (!lib_) return false;
    if (lib_->SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      why = lib_->SDL_GetError();
      return false;
    }
    // Set before the checks below, so that their early returns still have the subsystem shut down
    // by the destructor.
    initialised_ = true;
    const char* drv = lib_->SDL_GetCurrentAudioDriver();
    driver_ = drv ? drv : "";
    // These drivers accept a device but nobody hears it (dummy) or it fills a file (disk).
    if ((driver_ == "dummy" && !acceptDummy) || driver_ == "disk") {
      why = "SDL driver \"" + driver_ + "\" plays to no speaker";
      return false;
    }
    // 1024 frames at 48000 Hz is about 21 ms of sound per callback. The device may settle on
    // another rate or channel count, but not another sample format: SDL converts that itself,
    // which lets callback() treat the stream as floats.
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlBackend::callback;
    want.userdata = this;
    mixer_ = &mixer;
    device_ = lib_->SDL_OpenAudioDevice(
        nullptr, 0, &want, &have,
        SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (device_ == 0) {
      why = lib_->SDL_GetError();
      return false;
    }
    // SDL opens a device paused. The granted rate and channel count must be stored before it is
    // unpaused, because the callback reads them from SDL's audio thread.
    rate_ = have.freq;
    channels_ = have.channels;
    lib_->SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  const std::string& driver() const { return driver_; }
  int rate() const { return rate_; }
  int channels() const { return channels_; }

 private:
  // SDL gives the buffer size in bytes over all channels: 8192 bytes of stereo floats are 8192 / 4
  // / 2 = 1024 frames.
  static void callback(void* user, Uint8* stream, int bytes) {
    auto* self = static_cast<SdlBackend*>(user);
    const int frames = bytes / int(sizeof(float)) / self->channels_;
    self->mixer_->render(reinterpret_cast<float*>(stream), frames, self->channels_, self->rate_);
  }

  const engine::sdl::Api* lib_ = nullptr;
  bool initialised_ = false;
  SDL_AudioDeviceID device_ = 0;
  Mixer* mixer_ = nullptr;
  std::string driver_;
  int rate_ = 48000;
  int channels_ = 2;
};

// Returns -1 for a value that is not finite. Results otherwise lie in [0, 1], so callers take a
// negative one as "keep the old volume"; 1.5 becomes 1.
float clampVolume(float v, const char* what) {
  if (!std::isfinite(v)) {
    log::warn("Audio: {} volume {} refused", what, v);
    return -1.0f;
  }
  return std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// AudioSystem
// ---------------------------------------------------------------------------------------------
AudioSystem::AudioSystem(bool headless, bool acceptDummyDriver) {
  // Serials begin at 1, which leaves 0 to mark a source that no system lists. Unlike an address, a
  // serial is not reused by a later system.
  static uint64_t serials = 0;
  serial_ = ++serials;
  current_ = this;
  // Sound holds while the window has lost the focus.
  focusListener_ = addFocusListener([this](bool focused) { pause(!focused); });
  // Leaves backend_ null, so silent() holds and onInput() drives the mixer.
  if (headless) return;
  auto sdl = std::make_unique<SdlBackend>();
  std::string why;
  if (sdl->open(mixer_, acceptDummyDriver, why)) {
    backendName_ = "sdl:" + sdl->driver();
    outputRate_ = sdl->rate();
    log::info("Audio: SDL driver \"{}\", {} Hz, {} channels", sdl->driver(), sdl->rate(),
              sdl->channels());
    backend_ = std::move(sdl);
  } else {
    sdl.reset();
    log::warn("Audio: no sound device could be opened ({}); the game plays on silently", why);
  }
}

AudioSystem::~AudioSystem() {
  removeFocusListener(focusListener_);
  // Close the device first: its callback reads the mixer.
  backend_.reset();
  // A system made later may have taken over current_; that one stays.
  if (current_ == this) current_ = nullptr;
}

bool AudioSystem::silent() const {
  return backend_ == nullptr;
}

void AudioSystem::setMasterVolume(float v) {
  if (float c = clampVolume(v, "master"); c >= 0.0f) master_ = c;
}

void AudioSystem::setGroupVolume(AudioGroup g, float v) {
  if (float c = clampVolume(v, g == AudioGroup::Music ? "music" : "effects"); c >= 0.0f)
    group_[int(g)] = c;
}

// Holds the mixer as a whole, apart from the paused_ flag of each source. The focus listener calls
// this too.
void AudioSystem::pause(bool paused) {
  mixer_.setPaused(paused);
}

// The earliest listener still alive wins; entries whose object is gone are passed over.
AudioListener* AudioSystem::listener() const {
  for (const auto& l : listeners_)
    if (AudioListener* p = l.get()) return p;
  return nullptr;
}

// Every sound a source starts lists it (a herd's footsteps, hundreds a second): the source
// remembers which system lists it.
void AudioSystem::addSource(AudioSource& s) {
  if (s.listedBy_ == serial_) return;
  s.listedBy_ = serial_;
  sources_.emplace_back(&s);
}

// Drops entries of destroyed sources in the same pass. The mark is cleared only if it is this
// system's own.
void AudioSystem::removeSource(AudioSource& s) {
  if (s.listedBy_ == serial_) s.listedBy_ = 0;
  std::erase_if(sources_, [&](const Ref<AudioSource>& r) { return !r || r.get() == &s; });
}

void AudioSystem::addListener(AudioListener& l) {
  // Dead entries go first, so that a destroyed listener does not set off the warning below.
  std::erase_if(listeners_, [](const Ref<AudioListener>& r) { return !r; });
  if (!listeners_.empty())
    log::warn("Audio: more than one audio listener is enabled; \"{}\" is ignored", l.name());
  listeners_.emplace_back(&l);
}

void AudioSystem::removeListener(AudioListener& l) {
  std::erase_if(listeners_, [&](const Ref<AudioListener>& r) { return !r || r.get() == &l; });
}

namespace {
// An empty result means "no listener", which a plain position could not tell from one at the
// origin.
std::optional<Vec3> earsOf(const AudioListener* l) {
  if (!l) return std::nullopt;
  return l->transform().position();
}
}  // namespace

float AudioSystem::gainFor(const AudioSource& s) const {
  const std::optional<Vec3> ears = earsOf(listener());
  return gainFor(s, ears ? &*ears : nullptr);
}

// Multiplies master, group and source volume, then fades by distance as far as spatialBlend asks.
// Without a listener (`ears` null) there is no distance fade. A volume or blend that is not finite
// counts as 0.
float AudioSystem::gainFor(const AudioSource& s, const Vec3* ears) const {
  if (s.mute) return 0.0f;
  float vol = std::isfinite(s.volume) ? std::clamp(s.volume, 0.0f, 1.0f) : 0.0f;
  float gain = master_ * group_[int(s.group)] * vol;
  float blend = std::isfinite(s.spatialBlend) ? std::clamp(s.spatialBlend, 0.0f, 1.0f) : 0.0f;
  if (blend > 0.0f && ears) {
    float d = Vec3::distance(*ears, s.transform().position());
    float lo = std::max(0.0f, s.minDistance), hi = std::max(lo, s.maxDistance);
    // Falls linearly from 1 at `lo` to 0 at `hi`: with 2 and 10, a distance of 6 gives 0.5. The
    // two comparisons come first, so equal distances never reach the division by zero.
    float att = d <= lo ? 1.0f : d >= hi ? 0.0f : 1.0f - (d - lo) / (hi - lo);
    // Moves from no fade at blend 0 to the full fade at 1: att 0.5 with blend 0.5 gives a factor
    // of 0.75.
    gain *= 1.0f + (att - 1.0f) * blend;
  }
  return gain;
}

void AudioSystem::sync(AudioSource& s) {
  const std::optional<Vec3> ears = earsOf(listener());
  sync(s, ears ? &*ears : nullptr);
}

void AudioSystem::sync(AudioSource& s, const Vec3* ears) {
  if (!s.main_ && s.oneShots_.empty()) return;  // nothing sounding
  float gain = gainFor(s, ears);
  // A false from set() means the voice is gone, so its id is dropped here and for the one-shots
  // below. One-shots share the source's pitch and pause, keep their own scale and do not loop.
  if (s.main_ && !mixer_.set(s.main_, gain, s.pitch, s.paused_, s.loop)) s.main_ = 0;
  std::erase_if(s.oneShots_, [&](const AudioSource::OneShot& o) {
    return !mixer_.set(o.id, gain * o.scale, s.pitch, s.paused_, false);
  });
}

// Only sources with voices are listed: most sources of a herd are silent most of the time, and
// one leaves the list once its last voice has ended (a new sound lists it again).
void AudioSystem::onInput() {
  // With no device there is no callback to consume sound, so the frame's unscaled time does it and
  // voices still run out.
  if (silent()) mixer_.advance(double(engine::time().unscaledDeltaTime));
  // Looked up once for the whole pass rather than per source.
  const std::optional<Vec3> ears = earsOf(listener());
  std::erase_if(sources_, [&](const Ref<AudioSource>& r) {
    AudioSource* s = r.get();
    if (!s) return true;
    sync(*s, ears ? &*ears : nullptr);
    if (s->main_ || !s->oneShots_.empty()) return false;
    // Without this, addSource() would take the source for listed and its next sound would miss the
    // updates.
    s->listedBy_ = 0;
    return true;
  });
  mixer_.collect();
}

// ---------------------------------------------------------------------------------------------
// AudioListener
// ---------------------------------------------------------------------------------------------
void AudioListener::onEnable() {
  if (AudioSystem* a = AudioSystem::current()) a->addListener(*this);
}

void AudioListener::onDisable() {
  if (AudioSystem* a = AudioSystem::current()) a->removeListener(*this);
}

// ---------------------------------------------------------------------------------------------
// AudioSource
// ---------------------------------------------------------------------------------------------
AudioSystem* AudioSource::system() {
  AudioSystem* a = AudioSystem::current();
  // Warns once per source, however often it is asked to play.
  if (!a && !warnedNoSystem_) {
    warnedNoSystem_ = true;
    log::warn("AudioSource on \"{}\": no audio system is installed; nothing plays", name());
  }
  return a;
}

void AudioSource::play() {
  if (!isActiveAndEnabled()) {
    log::warn("AudioSource on \"{}\": cannot play while disabled or inactive", name());
    return;
  }
  AudioSystem* a = system();
  if (!a) return;
  if (!clip) {
    log::warn("AudioSource on \"{}\": play() without a clip", name());
    return;
  }
  // The old voice must stop before main_ is overwritten, or no id would be left to reach it.
  // One-shots play on.
  if (main_) a->mixer().stop(main_);
  paused_ = false;
  a->addSource(*this);
  main_ = a->mixer().start(clip, a->gainFor(*this), pitch, loop);
  // Pushes the cleared pause flag at once, which also resumes one-shots held by pause().
  a->sync(*this);
}

// Adds a voice beside the main one and any earlier one-shots, without replacing them.
void AudioSource::playOneShot(const AudioClipRef& oneShot, float volumeScale) {
  if (!isActiveAndEnabled()) {
    log::warn("AudioSource on \"{}\": cannot play while disabled or inactive", name());
    return;
  }
  AudioSystem* a = system();
  if (!a || !oneShot) return;
  float scale = std::isfinite(volumeScale) ? std::clamp(volumeScale, 0.0f, 1.0f) : 0.0f;
  a->addSource(*this);
  uint64_t id = a->mixer().start(oneShot, a->gainFor(*this) * scale, pitch, false);
  // The scale is kept with the id because sync() recomputes the gain each frame and has to apply
  // it again. An id of 0 means no voice was started.
  if (id) oneShots_.push_back({id, scale});
  // Unpausing here would restart voices held by pause(); a one-shot on a paused source waits
  // with them.
  if (paused_) a->mixer().set(id, a->gainFor(*this) * scale, pitch, true, false);
}

// The ids and the pause flag are reset even when no system is left. The source stays listed until
// onInput() or removeSource() drops it.
void AudioSource::stop() {
  AudioSystem* a = AudioSystem::current();
  if (a) {
    if (main_) a->mixer().stop(main_);
    for (const auto& o : oneShots_) a->mixer().stop(o.id);
  }
  main_ = 0;
  oneShots_.clear();
  paused_ = false;
}

void AudioSource::pause() {
  paused_ = true;
  // Takes effect now instead of at the next onInput().
  if (AudioSystem* a = AudioSystem::current()) a->sync(*this);
}

void AudioSource::unPause() {
  paused_ = false;
  if (AudioSystem* a = AudioSystem::current()) a->sync(*this);
}

// A paused source reports false although its voices are kept.
bool AudioSource::isPlaying() const {
  AudioSystem* a = AudioSystem::current();
  if (!a || paused_) return false;
  if (main_ && a->mixer().active(main_)) return true;
  for (const auto& o : oneShots_)
    if (a->mixer().active(o.id)) return true;
  return false;
}

// Follows the main voice only; one-shots have no say, and without a main voice the result is 0.
double AudioSource::time() const {
  AudioSystem* a = AudioSystem::current();
  return a && main_ ? a->mixer().position(main_) : 0.0;
}

void AudioSource::onEnable() {
  // A source that then starts nothing is dropped again by the next onInput().
  if (AudioSystem* a = AudioSystem::current()) a->addSource(*this);
  if (playOnAwake && clip) play();
}

void AudioSource::onDisable() {
  stop();
  if (AudioSystem* a = AudioSystem::current()) a->removeSource(*this);
}

std::string AudioSource::summary() const {
  return fmt::format("clip={} playing={} volume={} pitch={} loop={}", clip ? clip->name() : "-",
                     isPlaying() ? 1 : 0, volume, pitch, loop ? 1 : 0);
}

const OperationTable* AudioSource::operations() const {
  // Built on first use and shared by all sources, so the returned pointer stays valid.
  static const auto table = OperationTable::of<AudioSource>({
      {"Play", &AudioSource::play},
      {"Stop", &AudioSource::stop},
      {"Pause", &AudioSource::pause},
      {"UnPause", &AudioSource::unPause},
  });
  return &table;
}

// ---------------------------------------------------------------------------------------------
// install
// ---------------------------------------------------------------------------------------------
AudioSystem* install(Engine& engine, bool headless) {
  // A repeated call returns the first system, and its `headless` argument has no effect.
  if (auto* existing = engine.subsystem<AudioSystem>()) return existing;
  return engine.addSubsystem(std::make_unique<AudioSystem>(headless));
}

}  // namespace engine::audio
