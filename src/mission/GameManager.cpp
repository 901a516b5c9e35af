/*
 * Runs one mission from its start sequence to its ending. Creation picks the index into the
 * mission table, onStart leads into a glide, a cut-scene or straight to StartGame, and StartGame
 * arms the countdown that onUpdate then steps. LevelComplete and GameOverFrom both test
 * isFinished, so whichever comes first shuts out the other. While isLC is true the clock stands
 * still. The glide's arrival, a pause and the endings all freeze the scene through the time scale,
 * which StartGame and BtnResume set back to 1.
 */
#include "mission/GameManager.h"

#include <cmath>

#include <fmt/format.h>

#include "ads/AdvixManager.h"
#include "engine/anim/animation.h"
#include "engine/core/engine.h"
#include "engine/kits/fps/fps.h"
#include "frontend/LevelManager.h"
#include "frontend/Links.h"
#include "state/GlobalValue.h"

namespace {
// Absent references are skipped silently, so callers can switch panels that a scene does not have.
void setActive(const engine::Ref<engine::Object>& o, bool active) {
  if (engine::Object* p = o.get()) p->setActive(active);
}
void setText(const engine::Ref<engine::ui::Text>& t, std::string s) {
  if (engine::ui::Text* p = t.get()) p->text = std::move(s);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation and the start sequence
// ---------------------------------------------------------------------------------------------
void GameManager::onCreate() {
  instance = this;
  AdvixManager::Instance()->HideAdvixBanner();
  // A stored level number that names no mission (0 on a fresh install when the scene is
  // entered without the level screen) plays the first mission, and is stored as level 1 so
  // that its completion opens level 2. Checked before any arithmetic on it.
  const int stored = GlobalValue::CurrentLevelIndex();
  // The stored number counts from 1 and levelIndex from 0: with 5 missions, a stored 5 gives index
  // 4, while 0 or 6 falls back to index 0.
  if (stored < 1 || stored > int(levels.size())) {
    engine::log::warn("GameManager: level {} selects no mission of {}; playing the first", stored,
                      levels.size());
    levelIndex = 0;
    // With an empty table nothing is stored. onStart, StartGame and onUpdate return early in that
    // case, because current() indexes the table unchecked.
    if (!levels.empty()) {
      engine::store().batch([] {
        GlobalValue::CurrentLevelIndex(1);
        engine::store().setInt(StoreKeys::kLevelComplete, 1);
      });
    }
  } else {
    levelIndex = stored - 1;
  }
  // The stored value is a mute flag: 0 means the music plays, anything else means it is off.
  if (GlobalValue::MusicHandler() != 0) {
    setActive(gamePlayMusic, false);
    setText(txtMusic, "OFF");
  } else {
    setActive(gamePlayMusic, true);
    setText(txtMusic, "ON");
  }
  // Every mission's root goes off here; the chosen one comes back on in onStart for a glide,
  // otherwise in StartGame.
  for (auto& e : levels) setActive(e.levelObj, false);
}

void GameManager::onStart() {
  if (levels.empty()) {
    engine::log::error("GameManager: the mission table is empty");
    return;
  }
  // An ending leaves the scale at 0 and the buttons that load another scene do not reset it, so
  // the start does.
  engine::time().setTimeScale(1);
  LevelsHandler& e = current();
  setActive(winMain, false);
  setActive(winControls, false);
  if (msnPanel) msnPanel->object().setActive(true);
  setText(missionTxt, e.Message);
  // The glide wins when a mission has both flags, since this branch returns before a cut-scene is
  // created. After either one, play waits for the StartGame operation.
  if (e.showStartCamLerp) {
    setActive(lerpCam, true);
    setActive(e.levelObj, true);
    lerpCamTarget = e.lerpTargetPos;
    isStartLerpCam = true;
    return;
  }
  if (e.showCutScene) {
    setActive(player, false);
    // The instance is kept so that StartGame can destroy it when play begins.
    cutSceneStorage = engine::instantiate(e.cutScene);
    if (msnPanel) msnPanel->object().setActive(true);
    setText(missionTxt, e.Message);
    return;
  }
  StartGame();
}

void GameManager::StartGame() {
  if (levels.empty()) return;
  LevelsHandler& e = current();
  // The flag is static and so outlives this object; clearing it here also ends a glide that has
  // not arrived yet.
  isStartLerpCam = false;
  setActive(lerpCam, false);
  setActive(winControls, true);
  setActive(player, true);
  setActive(winMain, true);
  engine::time().setTimeScale(1);
  if (e.showTime) {
    setActive(timeImg, true);
    // isLC starts out true, so the countdown cannot move until a timed mission gets here.
    isLC = false;
    m_leftTime = e.time;
  } else {
    setActive(timeImg, false);
  }
  if (e.showCutScene) engine::destroy(cutSceneStorage.get());
  // Only the first call sets the start time (-1 means not started), so a repeated StartGame does
  // not shorten playSeconds.
  if (startedAt_ < 0) startedAt_ = engine::time().time;
  if (msnPanel) msnPanel->object().setActive(false);
  setActive(winMain, true);
  setActive(e.levelObj, true);
  // RateNo chooses between the first and the replay reward by this flag, so it has to be read
  // before the mission can end. The key uses the 0-based index.
  e.completed = engine::store().getInt(StoreKeys::levelCompleted(levelIndex)) == 1;
  if (Object* p = player.get(); p && e.startPos) {
    const engine::Transform& s = e.startPos->transform();
    p->transform().setPositionAndRotation(s.position(), s.rotation());
  }
}

// ---------------------------------------------------------------------------------------------
// Each frame: the clock, then the glide
// ---------------------------------------------------------------------------------------------
void GameManager::onUpdate() {
  if (levels.empty()) return;
  clockStep();
  if (isStartLerpCam) glideStep();
}

int GameManager::GetLeftMinutes() const {
  return int(std::floor(m_leftTime / 60.0f));
}
// fmod leaves the part below a full minute: 125.7 s gives 5 here and 2 from GetLeftMinutes, shown
// as 2:05.
int GameManager::GetLeftSeconds() const {
  return int(std::floor(std::fmod(m_leftTime, 60.0f)));
}

void GameManager::clockStep() {
  // The test for time at or below 0 makes the timeout fire once, not again on each following
  // frame.
  if (!current().showTime || m_leftTime <= 0 || isLC) return;
  m_leftTime -= engine::time().deltaTime;
  Minutes = GetLeftMinutes();
  Seconds = GetLeftSeconds();
  // The last step can take the time below 0, where floor turns -0.01 s into -1 minutes and -1
  // seconds. The text is therefore written only while time remains.
  if (m_leftTime > 0) {
    setText(m_text, fmt::format("{}:{:02}", Minutes, Seconds));
  } else {
    GameOverFrom(Loss::OutOfTime);
  }
}

void GameManager::glideStep() {
  Object* cam = lerpCam.get();
  Object* target = lerpCamTarget.get();
  if (!cam || !target) return;
  // Each frame covers a share of the remaining way: at lerpSpeed 1 and a 0.02 s frame that is 2 %,
  // so the camera slows as it nears the target. The cap at 1 keeps a long frame from overshooting.
  const float t = std::min(1.0f, lerpSpeed * engine::time().deltaTime);
  engine::Transform& c = cam->transform();
  const engine::Transform& g = target->transform();
  c.setPosition(engine::Vec3::lerp(c.position(), g.position(), t));
  c.setRotation(engine::Quat::lerp(c.rotation(), g.rotation(), t));
  // Such a blend closes in without landing exactly, so arrival means within 0.1 units; the
  // rotation is not tested. The scene then stays frozen until StartGame restores the time scale.
  if (engine::Vec3::distance(c.position(), g.position()) <= 0.1f) {
    isStartLerpCam = false;
    engine::time().setTimeScale(0);
  }
}

// ---------------------------------------------------------------------------------------------
// Music, fade and the small operations
// ---------------------------------------------------------------------------------------------
void GameManager::MusicHandler() {
  if (GlobalValue::MusicHandler() == 0) {
    GlobalValue::MusicHandler(1);
    setText(txtMusic, "OFF");
    setActive(gamePlayMusic, false);
    toggleMusic = true;
  } else {
    GlobalValue::MusicHandler(0);
    setText(txtMusic, "ON");
    setActive(gamePlayMusic, true);
    toggleMusic = false;
  }
}

void GameManager::FadeScreen() {
  Object* o = pnWait.get();
  auto* a = o ? o->getComponent<engine::anim::Animator>() : nullptr;
  if (a) a->play("FadeScreen");
}

// Sets the text and schedules the hiding of msnPanel after 5 seconds; it does not switch that
// panel on.
void GameManager::ShowMsnBriefing() {
  setText(gameMsgs, "");
  setText(gameMsgs, lastMSg);
  startRoutine(briefingRoutine());
}

engine::Routine GameManager::briefingRoutine() {
  co_await engine::waitSeconds(5);
  if (msnPanel) msnPanel->object().setActive(false);
}

void GameManager::HideMsnBriefingNow() {
  if (msnPanel) msnPanel->object().setActive(false);
}

void GameManager::WaitOver() {
  setActive(pnWait2, false);
  FadeScreen();
}

void GameManager::SkipButtonClick() {
  AdvixManager::Instance()->LogEvent("SkipLevelButton");
}

void GameManager::OtherGameAd(const std::string& gameUrl) {
  engine::app().openUrl(gameUrl);
}

// ---------------------------------------------------------------------------------------------
// Pause and resume
// ---------------------------------------------------------------------------------------------
void GameManager::BtnPause() {
  // Once the mission has ended its dialog is the only way on: a pause (and the resume after
  // it) would set the frozen scene running again with the controls back.
  if (isFinished) return;
  if (auto* ads = AdvixManager::Instance()) {
    ads->ShowInterstitial();
    ads->ShowAdvixBanner();
    ads->ShowAdvixRectangle();
  }
  AdvixManager::Instance()->LogEvent("PauseButton");
  // At most one freeze may be pending, so a second press replaces the first. The handle is kept
  // for BtnResume to cancel it.
  stopRoutine(pause_);
  pause_ = startRoutine(pauseRoutine());
}

engine::Routine GameManager::pauseRoutine() {
  setActive(dailPause, true);
  setActive(winControls, false);
  setActive(winMain, false);
  co_await engine::waitSeconds(1);
  engine::time().setTimeScale(0);
}

void GameManager::BtnResume() {
  // A pause dialog still up when the mission ends (the ending came during the pause's first
  // second) only closes: the end dialog beneath keeps the scene as the ending left it.
  if (isFinished) {
    setActive(dailPause, false);
    return;
  }
  // A resume within the pause's first second cancels its pending freeze; otherwise the game
  // would freeze after the dialog is gone, with nothing left to press.
  stopRoutine(pause_);
  pause_ = {};
  if (auto* ads = AdvixManager::Instance()) ads->HideAdvixBanner();
  engine::time().setTimeScale(1);
  setActive(winControls, true);
  setActive(dailPause, false);
}

// ---------------------------------------------------------------------------------------------
// The endings
// ---------------------------------------------------------------------------------------------
const char* GameManager::lossText(Loss why) {
  // Without a default case the compiler can point out a Loss value added later; Unknown ends up at
  // the empty text.
  switch (why) {
    case Loss::BittenDown:
      return "The dinosaurs brought you down.";
    case Loss::OutOfTime:
      return "Time ran out.";
    case Loss::Fell:
      return "You fell to your death.";
    case Loss::Unknown:
      break;
  }
  return "";
}

float GameManager::playSeconds() const {
  // A negative time means not set yet: before StartGame the result is 0. With a start at 12 and an
  // end at 72.5 it stays at 60.5, however late it is asked for.
  if (startedAt_ < 0) return 0;
  return float((endedAt_ >= 0 ? endedAt_ : engine::time().time) - startedAt_);
}

// Either ending stops the hunt: the dinosaurs still standing neither chase nor bite any more.
void GameManager::endHunt() {
  endedAt_ = engine::time().time;
  for (auto* c : engine::findAllOfType<engine::fps::Creature>()) c->standDown();
}

// Works out the reason from the current state. Dead vitals are tested first, so they win over a
// clock that has also run out. Fell is not detected here; a caller has to pass it to GameOverFrom.
void GameManager::GameOver() {
  Loss why = Loss::Unknown;
  const auto* vitals = player ? player->getComponent<engine::fps::PlayerVitals>() : nullptr;
  if (vitals && vitals->dead())
    why = Loss::BittenDown;
  else if (!levels.empty() && current().showTime && !isLC && m_leftTime <= 0)
    why = Loss::OutOfTime;
  GameOverFrom(why);
}

void GameManager::GameOverFrom(Loss why) {
  // After another loss the clock can still reach 0 before endRoutine freezes the scene; this check
  // keeps the first reason and dialog.
  if (isFinished) return;
  isFinished = true;
  lossReason = why;
  setText(txtLossReason, lossText(why));
  endHunt();
  engine::log::info("Game Over");
  FadeScreen();
  setActive(winControls, false);
  setActive(dailGameOver, true);
  AdvixManager::Instance()->LogEvent("LevelFailed:" +
                                     std::to_string(GlobalValue::CurrentLevelIndex()));
  startRoutine(endRoutine());
}

void GameManager::LevelComplete() {
  if (isFinished) return;
  isFinished = true;
  endHunt();
  FadeScreen();
  setActive(winControls, false);
  // The clock stops with the completion, also while the rate prompt waits for an answer.
  isLC = true;
  // The prompt appears only at even indices and until GameRated is 1: index 2, the third mission,
  // asks, while index 3 goes straight on. When it does ask, the reward waits for the answer.
  if (levelIndex % 2 != 0 || GlobalValue::GameRated() == 1) {
    RateNo();
  } else {
    setActive(ratePanel, true);
  }
}

// Both the refusal of the rate prompt and the common last step of a completion: LevelComplete and
// BtnRateGame end up here too.
void GameManager::RateNo() {
  // The level screen's progress, also when the mission was entered without that screen: the
  // completion is recorded in the level-unlock file all the same.
  Game::LevelProgress& progress = *Game::LevelManager::ins;
  progress.EnsureLoaded(int(levels.size()));
  LevelsHandler& e = current();
  // Taken before the flag is set below. With levelScore 500 and levelReplayScore 100, the first
  // completion pays 500 and a later one 100.
  const bool first = !e.completed;
  const int reward = first ? e.levelScore : e.levelReplayScore;
  // The completion flag, the reward and the level to open land in the store as one; the
  // level-unlock file follows, and a start after a kill in between opens the level then.
  const int target = progress.CompletionTarget();
  engine::store().batch([&] {
    if (first) engine::store().setInt(StoreKeys::levelCompleted(levelIndex), 1);
    GlobalValue::AddToTotalScore(reward);
    // A negative target means there is no level to open, and the pending key is left as it was.
    if (target >= 0) engine::store().setInt(StoreKeys::kPendingLevelOpen, target);
  });
  e.completed = true;
  progress.Completed();
  setActive(ratePanel, false);
  setActive(dialLevelComplete, true);
  // RateNo is a bound operation of its own, so it stops the clock itself and does not rely on
  // LevelComplete having done so.
  isLC = true;
  setText(txtLevelUp, std::to_string(reward));
  startRoutine(endRoutine());
}

// Opening the store page already counts as rated, whatever the player does there, and the prompt
// does not come up again.
void GameManager::BtnRateGame() {
  engine::app().openUrl(frontend::LinkSettings::storePage(engine::app().packageId));
  GlobalValue::GameRated(1);
  RateNo();
}

engine::Routine GameManager::endRoutine() {
  co_await engine::nextFrame();
  if (auto* ads = AdvixManager::Instance()) {
    ads->ShowAdvixBanner();
    ads->ShowAdvixRectangle();
    ads->ShowInterstitial();
  }
  // The scene runs on for this wait behind the end dialog and freezes only afterwards.
  co_await engine::waitSeconds(2);
  engine::time().setTimeScale(0);
  // Comes last because it also ends routines still waiting, such as the one that hides the
  // briefing.
  stopAllRoutines();
}

void GameManager::NextBtn() {
  if (auto* ads = AdvixManager::Instance()) ads->HideAdvixBanner();
  setActive(dialLevelComplete, false);
  Game::LevelManager::ins->EnsureLoaded(int(levels.size()));
  Game::LevelManager::ins->Completed();
  engine::scenes().load("LevelSelection");
}

void GameManager::BtnMainMenu() {
  if (auto* ads = AdvixManager::Instance()) ads->HideAdvixBanner();
  FadeScreen();
  AdvixManager::Instance()->LogEvent("HomeButtonGamePlayScene");
  engine::scenes().load("Menu");
}

// The stored level number is left alone, so onCreate picks the same mission when the gameplay
// scene is entered again.
void GameManager::BtnReplay() {
  if (auto* ads = AdvixManager::Instance()) ads->HideAdvixBanner();
  AdvixManager::Instance()->LogEvent("LevelRestart:" +
                                     std::to_string(GlobalValue::CurrentLevelIndex()));
  engine::scenes().load("Loading");
}

// ---------------------------------------------------------------------------------------------
// Dump and bindings
// ---------------------------------------------------------------------------------------------
std::string GameManager::summary() const {
  return fmt::format(
      "levelIndex={} isFinished={} isLC={} m_leftTime={:.2f} isStartLerpCam={} lossReason={}",
      levelIndex, isFinished ? 1 : 0, isLC ? 1 : 0, m_leftTime, isStartLerpCam ? 1 : 0,
      int(lossReason));
}

const engine::OperationTable* GameManager::operations() const {
  // Built on the first call and shared by all instances, so the returned pointer stays valid.
  // GameOverFrom is not bound by name; GameOver is the entry without an argument.
  static const auto t = engine::OperationTable::of<GameManager>({
      {"StartGame", &GameManager::StartGame},
      {"MusicHandler", &GameManager::MusicHandler},
      {"FadeScreen", &GameManager::FadeScreen},
      {"ShowMsnBriefing", &GameManager::ShowMsnBriefing},
      {"HideMsnBriefingNow", &GameManager::HideMsnBriefingNow},
      {"WaitOver", &GameManager::WaitOver},
      {"SkipButtonClick", &GameManager::SkipButtonClick},
      {"OtherGameAd", &GameManager::OtherGameAd},
      {"BtnPause", &GameManager::BtnPause},
      {"BtnResume", &GameManager::BtnResume},
      {"GameOver", &GameManager::GameOver},
      {"LevelComplete", &GameManager::LevelComplete},
      {"RateNo", &GameManager::RateNo},
      {"BtnRateGame", &GameManager::BtnRateGame},
      {"NextBtn", &GameManager::NextBtn},
      {"BtnMainMenu", &GameManager::BtnMainMenu},
      {"BtnReplay", &GameManager::BtnReplay},
  });
  return &t;
}
