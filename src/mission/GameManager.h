// The mission controller of the gameplay scene: the scene's missions (made from the mission
// table), the start sequence (intro glide, cut-scene or briefing), the music switch and the fade,
// the mission clock, pause and resume, failure and completion with the coin reward, the rate
// prompt and the end dialogs.
//
// Sections: LevelsHandler; GameManager (fields; operations: the start sequence and small ones,
// the clock, pause and the endings; engine calls; its own steps).
#pragma once

#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/behaviour.h"
#include "engine/core/resources.h"
#include "engine/ui/ui.h"

// ---------------------------------------------------------------------------------------------
// LevelsHandler: one mission of the table (editor values).
// ---------------------------------------------------------------------------------------------
struct LevelsHandler {
  std::string name;
  engine::Ref<engine::Object> levelObj;  // root of the mission's objects
  engine::Ref<engine::Object> startPos;  // where the player stands when play begins
  std::string Message;                   // briefing text
  int levelEnemyDeadTarget = 0;          // held (the kill counter has its own list)
  bool showTime = false;                 // the mission has a countdown
  float time = 0;                        // its length [s]
  bool showCutScene = false;
  engine::TemplateRef cutScene;
  bool showStartCamLerp = false;
  engine::Ref<engine::Object> lerpTargetPos;  // where the intro camera glides to
  bool completed = false;                     // completed before (read at StartGame)
  int levelScore = 0;                         // coins for the first completion
  int levelReplayScore = 0;                   // coins for every later one
};

// ---------------------------------------------------------------------------------------------
// GameManager
// ---------------------------------------------------------------------------------------------
class GameManager : public engine::Behaviour {
 public:
  template <typename T>
  using Ref = engine::Ref<T>;
  using Object = engine::Object;
  using Text = engine::ui::Text;

  GameManager() = default;

  // --- fields ---
  bool testLevel = false;  // held
  int testLevelIndex = 0;  // held
  std::vector<LevelsHandler> levels;
  int levelIndex = 0;
  Ref<Text> txtTarget;                   // held
  static inline int enemyDeadCount = 0;  // held
  Ref<Object> player;
  Ref<Object> gamePlayMusic;
  Ref<Text> txtMusic;
  Ref<Object> winControls;
  Ref<Object> winMain;
  Ref<Object> ratePanel;
  Ref<Object> dailPause;
  Ref<Object> dailGameOver;
  Ref<Object> dialLevelComplete;
  Ref<Object> pnWait;  // the fade overlay; its Animator has the state "FadeScreen"
  Ref<Object> pnWait2;
  Ref<Object> pnSetting, nextBtn, hrnBtn, sirenBtn;  // held
  Ref<Text> txtLevelUp;
  Ref<Object> timeImg;
  Ref<engine::ui::RectTransform> msnPanel;
  Ref<Text> gameMsgs;
  engine::Vec2 newPos{0, 1500}, orgPos{};    // held
  Ref<engine::ui::Image> playerHealth;       // held
  float currentHealth = 0, totalHealth = 0;  // held
  std::string lastMSg;
  engine::audio::AudioClipRef btnSound;       // held
  Ref<engine::audio::AudioSource> _audiosrc;  // held
  Ref<Text> missionTxt;
  Ref<Text> m_text;
  float m_leftTime = 0;
  int Minutes = 0, Seconds = 0;
  bool isFinished = false;
  Ref<Object> cutSceneStorage;
  static inline bool toggleMusic = false;
  static inline bool isStartLerpCam = false;
  Ref<Object> lerpCam;
  float lerpSpeed = 1.0f;
  Ref<Object> lerpCamTarget;
  // The controller of the current gameplay scene (reads absent once its scene is gone).
  static inline Ref<GameManager> instance;
  bool isLC = true;
  // Why a mission was lost, said on the failure dialog (txtLossReason).
  enum class Loss { Unknown, BittenDown, OutOfTime, Fell };
  Loss lossReason = Loss::Unknown;
  Ref<Text> txtLossReason;
  static const char* lossText(Loss why);
  // Scaled seconds from StartGame to the ending (or to now while playing).
  float playSeconds() const;

  // --- start sequence and small operations ---
  void StartGame();
  void MusicHandler();
  void FadeScreen();
  void ShowMsnBriefing();
  void HideMsnBriefingNow();
  void WaitOver();
  void SkipButtonClick();
  void OtherGameAd(const std::string& gameUrl);

  // --- clock, pause and the endings ---
  int GetLeftMinutes() const;
  int GetLeftSeconds() const;
  float GetInitialTime() const { return float(Minutes * 60 + Seconds); }
  void BtnPause();
  void BtnResume();
  // Fails the mission; the reason is the player's fallen vitals or the clock's end when seen.
  void GameOver();
  void GameOverFrom(Loss why);
  void LevelComplete();
  void RateNo();
  void BtnRateGame();
  void NextBtn();
  void BtnMainMenu();
  void BtnReplay();

  // --- engine calls ---
  void onCreate() override;
  void onStart() override;
  void onUpdate() override;
  std::string summary() const override;
  const engine::OperationTable* operations() const override;

 private:
  // --- its own steps ---
  LevelsHandler& current() { return levels[size_t(levelIndex)]; }
  void clockStep();
  void glideStep();
  engine::Routine pauseRoutine();
  engine::Routine briefingRoutine();
  engine::Routine endRoutine();
  void endHunt();
  engine::RoutineHandle pause_;
  double startedAt_ = -1, endedAt_ = -1;  // scaled time [s]
};
