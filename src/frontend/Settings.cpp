// Sections: GameSettings; SettingsPanel; StoreWarning.
#include "frontend/Settings.h"

#include "state/StoreNotice.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/audio.h"
#include "engine/render/render_system.h"
#include "frontend/Common.h"

namespace frontend {

namespace {
// Keeps the player's preferences in the key-value store, hands them to the engine and runs the
// window that edits them. An edit changes the panel's own copy, which is then clamped, saved,
// applied and written back to the widgets, in that order. Rebinding a key spans frames: the
// request notes its frame, a later update picks up the pressed key, and a swap or refusal leaves a
// text for the player. The key that ended the wait stays in a list shared by all panels until it
// is let go. A separate notice strip picks one warning by priority.
constexpr const char* kSensitivity = "Settings.LookSensitivity";
constexpr const char* kScopeLook = "Settings.ScopeLookSpeed";
constexpr const char* kInvertY = "Settings.InvertY";
constexpr const char* kFov = "Settings.FieldOfView";
constexpr const char* kMaster = "Settings.MasterVolume";
constexpr const char* kMusic = "Settings.MusicVolume";
constexpr const char* kEffects = "Settings.EffectsVolume";
constexpr const char* kFrameRate = "Settings.FrameRateCap";
constexpr const char* kStick = "Settings.StickSensitivity";
constexpr const char* kInvertStick = "Settings.InvertStick";
constexpr const char* kTouch = "Settings.TouchControls";
constexpr const char* kQuality = "Settings.Quality";  // 0 low, 1 high

// The stored name is built from the action's label, so index 8 gives "Settings.Key.Next gun".
// Renaming a label in kActions leaves the player's stored binding unread, while reordering the
// table does not.
std::string keyKey(size_t i) {
  return std::string("Settings.Key.") + GameSettings::kActions[i].label;
}

// hasKey is asked first so that a stored 0, such as a muted music volume, is told apart from a key
// that was never written and takes the fallback.
float readFloat(const char* key, float fallback) {
  return engine::store().hasKey(key) ? engine::store().getFloat(key) : fallback;
}

// Key names a binding may use: letters, digits and the named keys of engine::Input.
const std::vector<std::string>& bindable() {
  // Built on the first call and then shared: 26 letters, 10 digits and 14 named keys, 50 in all.
  // Escape is not among them, which leaves it free to cancel a rebinding. The order counts as
  // well, as onUpdate() takes the first name in this list that went down.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (char c = 'a'; c <= 'z'; ++c) v.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) v.emplace_back(1, c);
    for (const char* n :
         {"space", "return", "tab", "backspace", "left shift", "right shift", "left ctrl", "up",
          "down", "left", "right", "mouse 0", "mouse 1", "mouse 2"})
      v.emplace_back(n);
    return v;
  }();
  return names;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// GameSettings
// ---------------------------------------------------------------------------------------------
bool GameSettings::bindableKey(const std::string& key) {
  const auto& v = bindable();
  // The match is exact and the letters are lower case, so "w" is found and "W" is not.
  return std::find(v.begin(), v.end(), key) != v.end();
}

// Starts from the member defaults and replaces what the store holds, then clamps, so callers get
// numbers within their limits. The invert flags and touchControls are read without hasKey, so
// their defaults rest on the store giving 0 for an absent key.
GameSettings GameSettings::load() {
  GameSettings s;
  s.lookSensitivity = readFloat(kSensitivity, s.lookSensitivity);
  s.scopeLookSpeed = readFloat(kScopeLook, s.scopeLookSpeed);
  s.invertY = engine::store().getInt(kInvertY) != 0;
  s.fieldOfView = readFloat(kFov, s.fieldOfView);
  s.masterVolume = readFloat(kMaster, s.masterVolume);
  s.musicVolume = readFloat(kMusic, s.musicVolume);
  s.effectsVolume = readFloat(kEffects, s.effectsVolume);
  if (engine::store().hasKey(kFrameRate)) s.frameRateCap = engine::store().getInt(kFrameRate);
  s.stickSensitivity = readFloat(kStick, s.stickSensitivity);
  s.invertStick = engine::store().getInt(kInvertStick) != 0;
  s.touchControls = engine::store().getInt(kTouch);
  if (engine::store().hasKey(kQuality)) {
    const int q = engine::store().getInt(kQuality);
    // A stored 2 is not pulled to the nearer value: it is logged and quality keeps its default.
    if (q == 0 || q == 1)
      s.quality = q ? engine::render::Quality::High : engine::render::Quality::Low;
    else
      engine::log::warn("Settings: quality {} is neither 0 (low) nor 1 (high); the default used",
                        q);
  }
  for (size_t i = 0; i < kActions.size(); ++i) {
    std::string k = engine::store().getString(keyKey(i));
    // An empty string counts as no binding and leaves the default key without a warning.
    if (k.empty()) continue;
    if (bindableKey(k)) {
      s.keys[i] = k;
    } else {
      engine::log::warn("Settings: \"{}\" is not a key that can be bound; \"{}\" kept", k,
                        s.keys[i]);
    }
  }
  s.clamp();
  return s;
}

// Repairs the numbers in place, after a load and before each save from the panel. Flags, quality
// and key names are not looked at here.
void GameSettings::clamp() {
  auto fix = [](float& v, float lo, float hi, float def, const char* what) {
    // The finite test is needed because comparisons with NaN are false, so the two range tests
    // alone would let NaN through.
    if (!std::isfinite(v) || v < lo || v > hi) {
      // A finite value goes to the nearer limit and anything else to the default: a field of view
      // of 120 becomes 100, while NaN or infinity becomes 60.
      float nv = std::isfinite(v) ? std::clamp(v, lo, hi) : def;
      engine::log::warn("Settings: {} {} is outside {}..{}; {} used", what, v, lo, hi, nv);
      v = nv;
    }
  };
  fix(lookSensitivity, 0.02f, 0.5f, 0.1f, "look sensitivity");
  fix(scopeLookSpeed, 0.1f, 1, 0.5f, "scope look speed");
  fix(fieldOfView, 50, 100, 60, "field of view");
  fix(masterVolume, 0, 1, 1, "master volume");
  fix(musicVolume, 0, 1, 1, "music volume");
  fix(effectsVolume, 0, 1, 1, "effects volume");
  fix(stickSensitivity, 0.2f, 3, 1, "stick speed");
  if (touchControls < 0 || touchControls > 2) {
    engine::log::warn("Settings: touch controls {} is not 0, 1 or 2; 0 used", touchControls);
    touchControls = 0;
  }
  // The cap is a choice of two values, not a range, so 45 becomes 60 instead of being clamped.
  if (frameRateCap != 30 && frameRateCap != 60) {
    engine::log::warn("Settings: frame-rate cap {} is neither 30 nor 60; 60 used", frameRateCap);
    frameRateCap = 60;
  }
}

void GameSettings::save() const {
  // The 12 plain values and 10 key names go in as one batch, not as 22 separate writes. Flags are
  // stored as 0 or 1, which load() turns back with a test against 0.
  engine::store().batch([this] {
    auto& st = engine::store();
    st.setFloat(kSensitivity, lookSensitivity);
    st.setFloat(kScopeLook, scopeLookSpeed);
    st.setInt(kInvertY, invertY ? 1 : 0);
    st.setFloat(kFov, fieldOfView);
    st.setFloat(kMaster, masterVolume);
    st.setFloat(kMusic, musicVolume);
    st.setFloat(kEffects, effectsVolume);
    st.setInt(kFrameRate, frameRateCap);
    st.setFloat(kStick, stickSensitivity);
    st.setInt(kInvertStick, invertStick ? 1 : 0);
    st.setInt(kTouch, touchControls);
    st.setInt(kQuality, quality == engine::render::Quality::High ? 1 : 0);
    for (size_t i = 0; i < kActions.size(); ++i) st.setString(keyKey(i), keys[i]);
  });
}

// Pushes values into engine objects and keeps nothing itself. invertY, fieldOfView and
// scopeLookSpeed are not pushed, so code that needs them has to read them from the settings.
void GameSettings::apply() const {
  engine::input().lookSensitivity = lookSensitivity;
  engine::input().stickSensitivity = stickSensitivity;
  engine::input().invertStickY = invertStick;
  // The cast checks nothing, so touchControls must already be 0, 1 or 2, which clamp() sees to.
  engine::input().touchControls = engine::Input::TouchControls(touchControls);
  for (size_t i = 0; i < kActions.size(); ++i) {
    std::vector<std::string> ks{keys[i]};
    // The arrow keys keep driving the axes beside the chosen key.
    std::string name = kActions[i].inputName;
    if (name == "Vertical+") ks.push_back("up");
    if (name == "Vertical-") ks.push_back("down");
    if (name == "Horizontal-") ks.push_back("left");
    if (name == "Horizontal+") ks.push_back("right");
    // Left ctrl fires beside the chosen key: by default Fire1 gets "mouse 0" and "left ctrl". The
    // test keeps it from being listed twice when the player chose it for Fire.
    if (name == "Fire1" && keys[i] != "left ctrl") ks.push_back("left ctrl");
    engine::input().bind(name, ks);
  }
  // With no audio system running, the volumes are skipped and the rest is still applied.
  if (auto* audio = engine::audio::AudioSystem::current()) {
    audio->setMasterVolume(masterVolume);
    audio->setGroupVolume(engine::audio::AudioGroup::Music, musicVolume);
    audio->setGroupVolume(engine::audio::AudioGroup::Effects, effectsVolume);
  }
  engine::app().setTargetFrameRate(frameRateCap);
  engine::render::settings().quality = quality;
}

namespace {
// Why `key` cannot be bound to `action` (it has a fixed use beside the bindings); "" when it can.
std::string fixedUse(const GameSettings::Action& action, const std::string& key) {
  // Held as a std::string so that the == tests below compare text and not pointers.
  const std::string name = action.inputName;
  for (const char* arrow : {"up", "down", "left", "right"})
    if (key == arrow) {
      // An arrow is accepted only for the direction it drives anyway: "up" may go to Forward, but
      // for Jump the answer is "moves you".
      const bool own =
          (key == "up" && name == "Vertical+") || (key == "down" && name == "Vertical-") ||
          (key == "left" && name == "Horizontal-") || (key == "right" && name == "Horizontal+");
      if (!own) return "moves you";
    }
  // Matches the extra Fire1 key that apply() adds; on another action this key would do two things
  // at once.
  if (key == "left ctrl" && name != "Fire1") return "fires";
  if (key == "p") return "pauses the game";
  if (key == "tab") return "shows the briefing";
  if (key == "i") return "gets in and out of vehicles";
  if (key == "c") return "changes the driving view";
  return {};
}
}  // namespace

bool GameSettings::bindKey(size_t index, const std::string& key, std::string& message) {
  // A bad index or unknown key leaves `message` as it was, unlike the outcomes below, which set or
  // clear it.
  if (index >= kActions.size() || !bindableKey(key)) return false;
  const std::string label = engine::Input::keyLabel(key);
  const std::string old = keys[index];
  // Refusals come before any change, so binding "p" to Jump leaves all keys alone and only fills
  // in the reason.
  if (const std::string use = fixedUse(kActions[index], key); !use.empty()) {
    message = fmt::format("{} {}: {} keeps {}", label, use, kActions[index].label,
                          engine::Input::keyLabel(old));
    return false;
  }
  message.clear();
  // Pressing the key the action already has is no change, but by now the text of an earlier
  // attempt has been cleared.
  if (key == old) return false;
  for (size_t j = 0; j < kActions.size(); ++j) {
    if (j == index || keys[j] != key) continue;
    // The other action takes the old key, so neither is left without one. With the defaults,
    // giving "s" to Forward puts "w" on Back, and Forward gets "s" after the loop.
    keys[j] = old;
    message = fmt::format("{} moved from {} to {}; {} now has {}", label, kActions[j].label,
                          kActions[index].label, kActions[j].label, engine::Input::keyLabel(old));
  }
  keys[index] = key;
  return true;
}

// ---------------------------------------------------------------------------------------------
// SettingsPanel
// ---------------------------------------------------------------------------------------------
void SettingsPanel::onCreate() {
  settings_ = GameSettings::load();
  // Ties one slider to one float member through a member pointer, so the seven sliders share a
  // single listener body. An unset slider reference is skipped.
  auto hook = [this](const engine::Ref<engine::ui::Slider>& s, float GameSettings::*field) {
    if (auto* slider = s.get())
      slider->onValueChanged.addListener([this, field](float v) {
        // refresh() sets the sliders itself. Without this guard a listener called from there would
        // run changed(), which saves and calls refresh() again.
        if (refreshing_) return;
        settings_.*field = v;
        changed();
      });
  };
  hook(sensitivitySlider, &GameSettings::lookSensitivity);
  hook(scopeSlider, &GameSettings::scopeLookSpeed);
  hook(fovSlider, &GameSettings::fieldOfView);
  hook(masterSlider, &GameSettings::masterVolume);
  hook(musicSlider, &GameSettings::musicVolume);
  hook(effectsSlider, &GameSettings::effectsVolume);
  hook(stickSlider, &GameSettings::stickSensitivity);
}

void SettingsPanel::onEnable() {
  // Read anew each time the window is enabled, so values saved elsewhere since then are shown and
  // not overwritten by an old copy. A wait for a key left from before is dropped too.
  settings_ = GameSettings::load();
  listening_ = -1;
  message_.clear();
  ShowKeysPage();
  refresh();
}

bool SettingsPanel::keyClaimed(const std::string& key) {
  SettingsPanel* p = listener_.get();
  // A waiting panel counts only while it is active and enabled, so a window closed in the middle
  // of a wait does not go on claiming every key.
  if (p && p->listening_ >= 0 && p->isActiveAndEnabled()) return true;
  // Let go (or let go and pressed again since) gives the key back.
  const int64_t frame = engine::time().frameCount;
  // The list is pruned only here, when someone asks. For a key used in frame 100, getKeyDown in
  // frame 100 is that same press and the entry stays; getKeyDown in frame 130 is a new press and
  // drops it, even if the release between was never seen.
  std::erase_if(heldKeys_, [frame](const HeldKey& h) {
    return !engine::input().getKey(h.key) ||
           (engine::input().getKeyDown(h.key) && h.since != frame);
  });
  return std::any_of(heldKeys_.begin(), heldKeys_.end(),
                     [&](const HeldKey& h) { return h.key == key; });
}

// Ends the wait and records the key in one step, so keyClaimed() goes straight from claiming every
// key to claiming this one.
void SettingsPanel::stopListening(const std::string& usedKey) {
  listening_ = -1;
  if (listener_.get() == this) listener_ = {};
  heldKeys_.push_back({usedKey, engine::time().frameCount});
}

void SettingsPanel::refresh() {
  // Raised for the whole rewrite of the widgets, to keep the slider listeners from taking these
  // values for the player's edits.
  refreshing_ = true;
  auto set = [](const engine::Ref<engine::ui::Slider>& s, float v) {
    if (auto* slider = s.get()) slider->setValue(v);
  };
  set(sensitivitySlider, settings_.lookSensitivity);
  set(scopeSlider, settings_.scopeLookSpeed);
  set(fovSlider, settings_.fieldOfView);
  set(masterSlider, settings_.masterVolume);
  set(musicSlider, settings_.musicVolume);
  set(effectsSlider, settings_.effectsVolume);
  set(stickSlider, settings_.stickSensitivity);
  setText(invertText, settings_.invertY ? "ON" : "OFF");
  setText(frameRateText, std::to_string(settings_.frameRateCap));
  setText(qualityText, settings_.quality == engine::render::Quality::High ? "HIGH" : "LOW");
  const engine::render::QualityProfile q = engine::render::qualityProfile(settings_.quality);
  // The profile holds shares, shown as whole percentages: a drawDistance of 0.5 reads "VIEW 50%".
  // A shadow distance of 0 reads "OFF".
  setText(qualityDetailText,
          fmt::format("SHADOWS {}\nVIEW {}%  EFFECTS {}%",
                      q.shadowDistance > 0 ? fmt::format("{:.0f} M", q.shadowDistance) : "OFF",
                      std::lround(q.drawDistance * 100), std::lround(q.effects * 100)));
  setText(invertStickText, settings_.invertStick ? "ON" : "OFF");
  static const char* const kTouchNames[] = {"AUTO", "ON", "OFF"};
  // The index follows touchControls: 0 AUTO, 1 ON, 2 OFF. The clamp keeps it inside the array.
  setText(touchText, kTouchNames[std::clamp(settings_.touchControls, 0, 2)]);
  // The action being rebound shows the prompt in place of its key, so listening_ must be reset
  // before the refresh that shows the result.
  for (size_t i = 0; i < keyTexts.size(); ++i)
    setText(keyTexts[i],
            int(i) == listening_ ? "PRESS A KEY..." : engine::Input::keyLabel(settings_.keys[i]));
  setText(messageText, message_);
  // The controller's buttons are fixed: the list shows them.
  std::string pad;
  const auto& in = engine::input();
  auto padLine = [&](const char* what, const std::string& button) {
    pad += fmt::format("{}: {}\n", what, button);
  };
  auto padKey = [&](const char* name) {
    // Only the first button of a binding is listed, and "-" stands for an action with none.
    const auto& b = in.padBinding(name);
    return b.empty() ? std::string("-") : engine::Input::keyLabel(b[0]);
  };
  padLine("MOVE", "LEFT STICK");
  padLine("LOOK", "RIGHT STICK");
  padLine("FIRE", padKey("Fire1"));
  padLine("AIM", padKey("Fire2"));
  padLine("JUMP", padKey("Jump"));
  padLine("RUN", padKey("Run"));
  padLine("RELOAD", padKey("Reload"));
  padLine("NEXT GUN", padKey("NextWeapon"));
  padLine("PAUSE", padKey("Pause"));
  padLine("MENUS", "D-PAD, A, " + padKey("Cancel") + " BACK");
  setText(controllerBindingsText, pad);
  refreshing_ = false;
  refreshControllers();
}

// Runs apart from refresh() as well, when the number of controllers changes. The count kept here
// is what onUpdate() compares against.
void SettingsPanel::refreshControllers() {
  const auto names = engine::input().controllerNames();
  controllersShown_ = int(names.size());
  std::string text = names.empty() ? "NO CONTROLLER CONNECTED" : "CONNECTED: " + names[0];
  // The first controller is named and the others counted: three connected end in "(+2)".
  if (names.size() > 1) text += fmt::format(" (+{})", names.size() - 1);
  setText(controllersText, text);
}

void SettingsPanel::changed() {
  // Clamping comes first so that the store, the engine and the widgets all get the same corrected
  // values.
  settings_.clamp();
  settings_.save();
  settings_.apply();
  refresh();
}

void SettingsPanel::onUpdate() {
  // Controllers plugged in or out while the window is up.
  if (engine::input().controllerCount() != controllersShown_) refreshControllers();
  if (listening_ < 0) return;
  // Keys and clicks that went down in the frame that asked are the asking, not the answer (a
  // quick click goes down and up within one frame).
  if (engine::time().frameCount <= listenFrom_) return;
  if (engine::input().getKeyDown("escape")) {
    // Escape is recorded as used too, so the screen beneath can tell that this press only
    // cancelled the wait.
    stopListening("escape");
    refresh();
    return;
  }
  for (const std::string& k : bindable()) {
    if (!engine::input().getKeyDown(k)) continue;
    // Saved first, because stopListening() sets listening_ back to -1.
    const size_t index = size_t(listening_);
    stopListening(k);
    // Only a real change is saved and applied. A refusal or the same key again just redraws, to
    // show the message and remove the prompt.
    if (settings_.bindKey(index, k, message_))
      changed();
    else
      refresh();
    return;
  }
}

void SettingsPanel::ToggleInvertY() {
  settings_.invertY = !settings_.invertY;
  changed();
}

void SettingsPanel::ToggleFrameRate() {
  settings_.frameRateCap = settings_.frameRateCap == 60 ? 30 : 60;
  changed();
}

void SettingsPanel::ToggleInvertStick() {
  settings_.invertStick = !settings_.invertStick;
  changed();
}

void SettingsPanel::ToggleTouchControls() {
  // Steps 0, 1, 2 and back to 0.
  settings_.touchControls = (settings_.touchControls + 1) % 3;
  changed();
}

void SettingsPanel::ShowControllerPage() {
  if (auto* p = controllerPage.get()) p->setActive(true);
  // Leaves a wait for a key without binding anything. keyClaimed() tests listening_, so a
  // listener_ still pointing here claims nothing.
  listening_ = -1;
  refresh();
}

void SettingsPanel::ShowKeysPage() {
  if (auto* p = controllerPage.get()) p->setActive(false);
}

void SettingsPanel::ToggleQuality() {
  settings_.quality = settings_.quality == engine::render::Quality::High
                          ? engine::render::Quality::Low
                          : engine::render::Quality::High;
  changed();
}

void SettingsPanel::Rebind(int index) {
  // The index comes from outside through the operation table, and it is used later to index the
  // keys, so it is checked here.
  if (index < 0 || size_t(index) >= GameSettings::kActions.size()) {
    engine::log::warn("Settings: no key binding {}", index);
    return;
  }
  listening_ = index;
  listenFrom_ = engine::time().frameCount;
  message_.clear();
  // Makes the wait visible to the static keyClaimed(). Asking again during a wait simply moves it
  // to the new action and frame.
  listener_ = this;
  refresh();
}

void SettingsPanel::ResetDefaults() {
  // A fresh object carries the member defaults, so the key bindings are reset along with the
  // sliders and flags, then saved and applied at once.
  settings_ = GameSettings();
  changed();
}

std::string SettingsPanel::summary() const {
  return fmt::format(
      "sensitivity={} invertY={} fov={} fps={} quality={} stick={} invertStick={} touch={}",
      settings_.lookSensitivity, settings_.invertY ? 1 : 0, settings_.fieldOfView,
      settings_.frameRateCap, settings_.quality == engine::render::Quality::High ? "high" : "low",
      settings_.stickSensitivity, settings_.invertStick ? 1 : 0, settings_.touchControls);
}

const engine::OperationTable* SettingsPanel::operations() const {
  static const auto table = engine::OperationTable::of<SettingsPanel>({
      {"Open", &SettingsPanel::Open},
      {"Close", &SettingsPanel::Close},
      {"ToggleInvertY", &SettingsPanel::ToggleInvertY},
      {"ToggleFrameRate", &SettingsPanel::ToggleFrameRate},
      {"ToggleQuality", &SettingsPanel::ToggleQuality},
      {"Rebind", &SettingsPanel::Rebind},
      {"ToggleInvertStick", &SettingsPanel::ToggleInvertStick},
      {"ToggleTouchControls", &SettingsPanel::ToggleTouchControls},
      {"ShowControllerPage", &SettingsPanel::ShowControllerPage},
      {"ShowKeysPage", &SettingsPanel::ShowKeysPage},
      {"ResetDefaults", &SettingsPanel::ResetDefaults},
  });
  return &table;
}

// ---------------------------------------------------------------------------------------------
// StoreWarning
// ---------------------------------------------------------------------------------------------
namespace {
// Until when [s of real time] the last link failure of this application is shown; kept across
// screens, as the failure of a link may come in after its screen has gone.
struct LinkNotice {
  const engine::Application* app = nullptr;
  // An `until` of -1 lies before any running time, so nothing is shown until a failure sets it.
  double since = 0, until = -1;
};
constexpr double kLinkNoticeSeconds = 5;
}  // namespace

void StoreWarning::refresh() {
  // Static, so all strips share one notice and a new screen goes on showing what an earlier one
  // began.
  static LinkNotice link;
  const double now = engine::time().unscaledTime;
  // Another application, or a clock that went back: another session.
  if (link.app != &engine::app() || now < link.since) link = {&engine::app(), 0, -1};
  // A failure at 12 s is shown until 17 s, and another one meanwhile starts the five seconds
  // again.
  if (!engine::app().linkFailures()->take().empty())
    link = {&engine::app(), now, now + kLinkNoticeSeconds};
  const double linkNoticeUntil = link.until;
  std::string text;
  // The order is the priority: lost progress hides a link failure, which hides the start notice. A
  // hidden notice's time still runs on.
  if (engine::store().inMemoryOnly()) {
    // The store's own reason (a path, a database error) is in the log; the player gets the
    // gist.
    text = "Progress cannot be saved on this device: it is lost when the game closes.";
  } else if (now < linkNoticeUntil) {
    text = "The page could not be opened:\nno browser or store app answered on this device.";
  } else if (state::storeNoticeShowing(now)) {
    text = state::storeStartNotice();
  }
  if (!text.empty()) setText(message, text);
  if (engine::Object* o = strip.get()) {
    // Runs every frame, so the strip is switched only when its state differs.
    if (o->activeSelf() != !text.empty()) o->setActive(!text.empty());
  }
}

}  // namespace frontend
