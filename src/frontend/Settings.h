// The player's settings (look sensitivity, invert Y, field of view, master, music and effects
// volume, a 30 / 60 frames-per-second cap, low or high drawing quality, desktop key bindings, the
// controller's stick speed and invert, when touch controls show), stored in the key-value store
// under keys of their own ("Settings.*"), the window that edits them, and the warning shown while
// the store keeps everything in memory only.
//
// Sections: GameSettings; SettingsPanel; StoreWarning.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/components.h"
#include "engine/ui/ui.h"

namespace frontend {

// ---------------------------------------------------------------------------------------------
// GameSettings: plain values; load() reads the store (absent keys give the defaults), save()
// writes all of them together, apply() hands them to the engine (input, audio, frame rate).
// The first-person controls read lookSensitivity (through the input), invertY and fieldOfView.
// ---------------------------------------------------------------------------------------------
struct GameSettings {
  // The actions a desktop player can bind, with the input names they drive.
  struct Action {
    const char* label;
    const char* inputName;  // a named button or an axis side of engine::Input
    const char* defaultKey;
  };
  static constexpr std::array<Action, 10> kActions{{
      {"Forward", "Vertical+", "w"},
      {"Back", "Vertical-", "s"},
      {"Left", "Horizontal-", "a"},
      {"Right", "Horizontal+", "d"},
      {"Jump", "Jump", "space"},
      {"Fire", "Fire1", "mouse 0"},
      {"Run", "Run", "left shift"},
      {"Reload", "Reload", "r"},
      {"Next gun", "NextWeapon", "q"},
      {"Scope", "Fire2", "mouse 1"},
  }};

  float lookSensitivity = 0.1f;  // "Mouse X/Y" per pixel [Limit: 0.02..0.5]
  // Look speed through a rifle's scope, a share of the usual [Limit: 0.1..1].
  float scopeLookSpeed = 0.5f;
  bool invertY = false;
  float fieldOfView = 60;                                      // [degrees] [Limit: 50..100]
  float masterVolume = 1, musicVolume = 1, effectsVolume = 1;  // [0..1]
  int frameRateCap = 60;                                       // 30 or 60 [frames / s]
  // Drawing quality (see engine::render::Quality). Low by default: it holds 30 frames a second
  // in a mission on a software renderer.
  engine::render::Quality quality = engine::render::Quality::Low;
  std::array<std::string, kActions.size()> keys{"w",       "s",          "a", "d", "space",
                                                "mouse 0", "left shift", "r", "q", "mouse 1"};
  float stickSensitivity = 1.0f;  // the controller's look stick [Limit: 0.2..3]
  bool invertStick = false;
  // On-screen touch controls: 0 while touch is in use, 1 always, 2 never.
  int touchControls = 0;

  static GameSettings load();
  void save() const;
  // Brings out-of-range stored values back into their limits (with a warning).
  void clamp();
  void apply() const;
  // Whether `key` is a key name a binding may use.
  static bool bindableKey(const std::string& key);
  // Binds `key` to action `index`. A key another action has is swapped with it (that action
  // takes this one's old key); keys with a fixed use elsewhere are refused. `message` says
  // what happened for the player; returns whether anything changed.
  bool bindKey(size_t index, const std::string& key, std::string& message);
};

// ---------------------------------------------------------------------------------------------
// SettingsPanel: on the settings window. Every change is stored and applied at once.
// ---------------------------------------------------------------------------------------------
class SettingsPanel : public engine::Behaviour {
 public:
  engine::Ref<engine::ui::Slider> sensitivitySlider, scopeSlider, fovSlider, masterSlider,
      musicSlider, effectsSlider;
  engine::Ref<engine::ui::Text> invertText, frameRateText, qualityText;
  engine::Ref<engine::ui::Text> qualityDetailText;  // what the quality draws
  std::array<engine::Ref<engine::ui::Text>, GameSettings::kActions.size()> keyTexts;
  // What a rebinding did ("... swapped", "... refused"); empty otherwise.
  engine::Ref<engine::ui::Text> messageText;
  // The controller page (over the keys): stick speed and invert, touch controls, the
  // controller's fixed buttons and which controllers are connected.
  engine::Ref<engine::Object> controllerPage;
  engine::Ref<engine::ui::Slider> stickSlider;
  engine::Ref<engine::ui::Text> invertStickText, touchText, controllerBindingsText, controllersText;

  void onCreate() override;
  void onEnable() override;
  void onUpdate() override;

  void Open() { object().setActive(true); }
  void Close() { object().setActive(false); }
  void ToggleInvertY();
  void ToggleFrameRate();
  void ToggleQuality();
  void ToggleInvertStick();
  void ToggleTouchControls();  // auto, always, never
  void ShowControllerPage();
  void ShowKeysPage();
  // Waits for the next key pressed after this (the click or key that asked does not count)
  // and binds it to action `index` (escape keeps the old key).
  void Rebind(int index);
  void ResetDefaults();
  // Whether a settings window uses `key` now, so the screen beneath must not act on it: every
  // key while a window waits for one to bind, and the key that ended the wait until it is let go.
  static bool keyClaimed(const std::string& key);
  std::string summary() const override;
  const engine::OperationTable* operations() const override;

 private:
  void refresh();
  void changed();
  void refreshControllers();
  GameSettings settings_;
  void stopListening(const std::string& usedKey);
  int listening_ = -1;
  int64_t listenFrom_ = -1;  // the frame Rebind was asked in
  int controllersShown_ = -1;
  bool refreshing_ = false;
  std::string message_;
  static inline engine::Ref<SettingsPanel> listener_;
  struct HeldKey {
    std::string key;
    int64_t since;  // the frame it was used in
  };
  static inline std::vector<HeldKey> heldKeys_;
};

// ---------------------------------------------------------------------------------------------
// StoreWarning: the screen's notice strip. Shown while the store runs in memory (nothing will be
// kept after quit; also when a full disk turns it so in the middle of a screen or a mission),
// for a few seconds after a link could not be opened, and for a few seconds after a start whose
// settings were restored from the backup or reset. Sits on an object that stays active (the
// canvas); the strip is switched.
// ---------------------------------------------------------------------------------------------
class StoreWarning : public engine::Behaviour {
 public:
  engine::Ref<engine::Object> strip;
  engine::Ref<engine::ui::Text> message;
  void onStart() override { refresh(); }
  void onUpdate() override { refresh(); }

 private:
  void refresh();
};

// Applies the stored settings when its scene starts (boot scenes carry it).
class ApplySettings : public engine::Behaviour {
 public:
  void onStart() override { GameSettings::load().apply(); }
};

}  // namespace frontend
