// The main menu "Menu" and the screen pieces several scenes reuse: the mode picker and its item
// switcher, pop-up panels, the image mover and the panel flow's single-scene menu.
//
// Sections: MainMenu; ModeHandler and SetModeItems; PanelManager; MoveImage; CanvasMenu.
#pragma once

#include <string>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/ui/ui.h"

namespace Game {

// ---------------------------------------------------------------------------------------------
// MainMenu: coins, the sound and music switches ("ON" / "OFF"), play, exit confirmation, links
// out of the game, banner buttons, free coins.
// ---------------------------------------------------------------------------------------------
class MainMenu : public engine::Behaviour {
 public:
  engine::Ref<engine::Object> exitPanel;
  engine::Ref<engine::ui::Text> txtScore;
  std::string inAppSceneName = "InApp";
  engine::Ref<engine::ui::Text> soundText, musicText;
  // Run-time copies of the two switches (true = off); they live for the whole run.
  static inline bool toggleSound = false;
  static inline bool toggleMusic = false;
  engine::Ref<engine::Object> menuMusic;
  engine::TemplateRef SoundClick, ButtonClick, SelectClick;
  // Settings: the developer page and the privacy policy (empty: the process's link settings).
  std::string developerPage, privacyPolicyPage;

  void onCreate() override;
  void onStart() override;
  void onUpdate() override;

  void Play();
  void SoundHandler();
  void MusicHandler();
  // Shows the exit confirmation; also called each frame while the back key is held.
  void Exit();
  // Quits (on the desktop: back to the desktop).
  void YesExit();
  void RateLater() {}
  void AdoutUs();
  void MoreGames();
  void PrivacyPolicy();
  void RateNow();
  void OtherGameAd(const std::string& gameUrl);
  void ShowBannerAD();
  void HideBannerAD();
  void TimeScaleHandler(float val);
  void FreeCash();
  void ButtonClickSound();
  void ButtonClickSimpleSound();
  void SelectClickSound();

  std::string summary() const override;
  const engine::OperationTable* operations() const override;

 private:
  std::string developer() const;
};

}  // namespace Game

// ---------------------------------------------------------------------------------------------
// ModeHandler: the mode picker. SetModeItems: shows the mode item stored under "ChNo".
// ---------------------------------------------------------------------------------------------
class ModeHandler : public engine::Behaviour {
 public:
  engine::TemplateRef SoundClick, ButtonClick, SelectClick, swapClick;

  void ModeButtonClick(int ID);
  void FreeCash();
  void ButtonClickSound();
  void ButtonClickSimpleSound();
  void SelectClickSound();
  void SwapClickSound();
  const engine::OperationTable* operations() const override;
};

class SetModeItems : public engine::Behaviour {
 public:
  std::vector<engine::Ref<engine::Object>> modes;
  // Every item hidden, then item "ChNo" shown (a stored value outside the list shows item 0,
  // with a warning).
  void onEnable() override;
};

// ---------------------------------------------------------------------------------------------
// PanelManager: a pop-up window used once (pause, level up, level failed). A pause panel slows
// the game to 3 %; disabling the panel destroys it.
// ---------------------------------------------------------------------------------------------
enum class WindowType { Pause = 0, LevelUp = 1, LevelFail = 2 };

class PanelManager : public engine::Behaviour {
 public:
  WindowType panelType = WindowType::Pause;
  std::string homeSceneName = "Menu";
  engine::TemplateRef SoundClick, ButtonClick, SelectClick, swapClick;

  void onEnable() override;
  void onDisable() override;
  void Resume();
  void Home();
  void Restart();
  void TimeScaleHandler(float val);
  void ButtonClickSound();
  void ButtonClickSimpleSound();
  void SelectClickSound();
  void SwapClickSound();
  const engine::OperationTable* operations() const override;
};

namespace frontend {

// Opens a fresh window from `panel` under `parent` each time it is asked: a PanelManager window
// is used once (it removes itself when closed), so its owner makes a new one every time. A
// window still open is not doubled. The window is named as its template.
class PanelOpener : public engine::Behaviour {
 public:
  engine::TemplateRef panel;
  engine::Ref<engine::Object> parent;

  void Open();
  // The window open now, or nullptr.
  engine::Object* current() const;
  const engine::OperationTable* operations() const override;

 private:
  engine::Ref<engine::Object> open_;
};

// Which front end the player came through last: the panel menu marks the run (a kept object),
// the main menu clears the mark. A mission shows the panel flow's windows after the panel menu.
bool cameThroughPanelFlow();
void markPanelFlow(bool panelFlow);

}  // namespace frontend

// ---------------------------------------------------------------------------------------------
// MoveImage: moves a UI element's anchored position and size towards targets in straight steps.
// ---------------------------------------------------------------------------------------------
class MoveImage : public engine::Behaviour {
 public:
  bool onMoving = false;
  bool onScaling = false;
  engine::Vec3 destinationPosition{0, 0, 0};
  engine::Vec2 size{100, 100};
  float speed = 5;         // [canvas units / s]
  float scalingSpeed = 5;  // [canvas units / s]

  void onUpdate() override;
};

// ---------------------------------------------------------------------------------------------
// CanvasMenu: the panel flow's menu, with its main, exit and level-selection panels shown and
// hidden in place. Its button sound plays whatever the sound setting says.
// ---------------------------------------------------------------------------------------------
class CanvasMenu : public engine::Behaviour {
 public:
  engine::Ref<engine::Object> dailMainMenu, dailExit, dailLevelSelection;
  engine::Ref<engine::audio::AudioSource> audioSource;
  engine::audio::AudioClipRef buttonSound;
  // The last created panel menu.
  static inline engine::Ref<CanvasMenu> instance;
  std::string developerPage;  // setting (empty: the process's link settings)

  void onCreate() override;
  void onStart() override;
  void BtnPlay();
  void LevelBack();
  void BtnMainMenu();
  void BtnExit();
  void BtnExitYes();
  void BtnExitNo();
  void RateNow();
  void MoreGames();
  void OtherGameAd(const std::string& url);
  void BtnSound();
  const engine::OperationTable* operations() const override;
};
