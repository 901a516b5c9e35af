// Scenario tests of mission play: "Main" loaded headless and played through the automation
// script, checking what a player would see (labels, panels), what is stored (coins, flags,
// the level-unlock file) and the log.
#include "scenario.h"

#include <limits>
#include <optional>

#include <fmt/format.h>

#include "content/mission_content.h"
#include "engine/kits/fps/fps.h"
#include "engine/render/components.h"
#include "mission/GameManager.h"

namespace {

using scenario::at;
using scenario::Hook;
using scenario::Result;
using scenario::Session;

// Puts the player where the object at `path` is (into a zone), as walking there would.
Hook moveTo(int64_t frame, std::string path, engine::Vec3 offset = {}) {
  // The objects are looked up when the hook fires, not when the list is built, so the path may
  // name something that exists only once the scene has loaded. ASSERT_TRUE leaves just this
  // lambda: a wrong path is reported and the run goes on.
  return {frame, [path, offset](engine::Engine&) {
            engine::Object* target = engine::findByPath(path);
            engine::Object* player = engine::findObject("Player");
            ASSERT_TRUE(target && player) << path;
            // Only the position is set, so the player keeps the heading it had. The zone has to
            // notice the player standing inside it, as there is no path walked through its edge.
            player->transform().setPosition(target->transform().position() + offset);
          }};
}

// Reads the engine's time scale at a given frame: 1 while the world runs, 0 once it is frozen.
// Frames go on counting during a freeze, which is why checks made after one are given by frame
// number rather than in seconds.
Hook expectTimeScale(int64_t frame, float scale, std::string what) {
  return {frame, [scale, what](engine::Engine& e) {
            EXPECT_FLOAT_EQ(e.time().timeScale(), scale)
                << what << " (frame " << e.time().frameCount << ")";
          }};
}

// The script's checks hand nothing back to the test, so the exit code stands for the run. EXPECT
// rather than ASSERT lets the caller's own checks still run after a bad code, and the printed log
// shows which step went wrong.
void expectOk(const Result& r) {
  EXPECT_EQ(r.code, 0) << r.out << r.err << "\n--- log ---\n" << r.log;
}

// The clock starts at 90 s and its label drops the fraction, so any time spent in the first frame
// turns 1:30 into 1:29. In the same way 60.5 s leaves 29.5 s and reads 0:29. The failure is
// bracketed by a look at 89.5 s, with half a second left, and one at 90.2 s.
TEST(MissionScenario, ANinetySecondClockReadsOneTwentyNineAfterTheFirstFrameAndFailsOnce) {
  Session s;
  // The steps change from seconds to frames after the failure. At 60 frames a second the time runs
  // out near frame 5400 and the freeze follows two seconds later, near 5520, so the look at the
  // time scale at 5540 and the button press at 5545 both fall in the frozen scene. The press
  // therefore also shows that buttons work at time scale 0.
  Result r = s.play(R"(
@1    check dump Canvas/WinMain/Clock/ClockText "text=1:29"
@1    check active Canvas/WinMain/Clock 1
@1    check active Canvas/MissionPanel 0
@1    check active Canvas/WinMain 1
@60.5s check dump Canvas/WinMain/Clock/ClockText "text=0:29"
@89.5s check active Canvas/GameOverDialog 0
@90.2s check active Canvas/GameOverDialog 1
@90.2s check dump Canvas/WinMain/Clock/ClockText "text=0:00"
@90.2s check dump Canvas/GameOverDialog/Reason "text=Time ran out."
@90.2s expect "Event: LevelFailed:1"
@90.2s check active Canvas/WinControls 0
@5545 press Canvas/GameOverDialog/MoreGames
@5550 expect "Link opened: https://play.google.com/store/apps/details?id=com.dinohunt.safari"
@5560 reject "Exception"
@5560 quit
)",
                    {"--level", "1"},
                    {{1,
                      [](engine::Engine& e) {
                        // Only the clock may end this mission: the raptors stand still.
                        for (auto* c : e.findAllOfType<engine::fps::Creature>())
                          c->setEnabled(false);
                      }},
                     expectTimeScale(5540, 0, "frozen 2 s after the failure")},
                    120);
  expectOk(r);
  // The clock stays at zero for many frames after the failure, so a test of "time is up" without a
  // guard would log this again and again.
  EXPECT_EQ(r.count("Game Over"), 1) << r.log;
  EXPECT_EQ(r.count("LevelFailed:1"), 1);
  // The player stood at the mission's start point, facing its way.
  EXPECT_NE(r.log.find("Scene \"Main\" loaded"), std::string::npos);
}

TEST(MissionScenario, TheRatePromptFollowsMissionIndexZeroUntilRatedAndNeverFollowsIndexOne) {
  // One session is played three times and its stored values carry over from run to run: 100 coins
  // after the first completion, 150 after the first replay, 200 after the second. The order of the
  // runs matters, since the prompt of the second depends on GameRated still being 0 and its
  // absence in the third on GameRated being 1.
  Session s;
  // First completion of level 1: the prompt, with the clock stopped while it waits; "no" pays
  // the first-completion reward.
  Result r = s.play(R"(
@0.5s invoke GameManager LevelComplete
@1.1s check active Canvas/RatePanel 1
@1.1s check active Canvas/LevelCompleteDialog 0
@1.1s check dump GameManager "isLC=1"
@1.9s check dump Canvas/WinMain/Clock/ClockText "text=1:29"
@2s   invoke GameManager RateNo
@2.1s check active Canvas/RatePanel 0
@2.1s check active Canvas/LevelCompleteDialog 1
@2.1s check dump Canvas/LevelCompleteDialog/Reward "text=100"
@2.1s check dump GameManager "isLC=1"
@2.1s check int TotalCoins 100
@2.1s check int LevelCompleted0 1
@2.1s check int GameRated 0
@2.1s expect "Event: LevelCompleted:1"
@3s   invoke GameManager GameOver
@3.5s check active Canvas/GameOverDialog 0
@3.5s quit
)",
                    {"--level", "1"});
  expectOk(r);
  // GameOver was invoked at 3 s, after the completion, and must leave no trace. The clock proves
  // the stop in a similar way: completed at 0.5 s it holds 89.5 s and still reads 1:29 at 1.9 s,
  // where a running clock would have 88.1 s left and read 1:28.
  EXPECT_EQ(r.count("Game Over"), 0);
  std::vector<bool> open = s.unlocked();
  // The size is asserted before indexing, as a short list would otherwise be read past its end.
  // The list counts from zero: open[0] is level 1 and open[1] the level that winning it unlocks.
  ASSERT_GE(open.size(), 2u);
  EXPECT_TRUE(open[0] && open[1]);
  // A replay: the prompt again; rating pays the replay reward and opens the store page.
  r = s.play(R"(
@1s   invoke GameManager LevelComplete
@1.1s check active Canvas/RatePanel 1
@2s   invoke GameManager BtnRateGame
@2.1s check active Canvas/LevelCompleteDialog 1
@2.1s check dump Canvas/LevelCompleteDialog/Reward "text=50"
@2.1s check int TotalCoins 150
@2.1s check int GameRated 1
@2.1s expect "Link opened: market://details?id=com.dinohunt.game"
@2.5s quit
)",
             {"--level", "1"});
  expectOk(r);
  // Rated: no prompt after mission index 0 any more.
  r = s.play(R"(
@1s   invoke GameManager LevelComplete
@1.1s check active Canvas/RatePanel 0
@1.1s check active Canvas/LevelCompleteDialog 1
@1.1s check int TotalCoins 200
@1.5s quit
)",
             {"--level", "1"});
  expectOk(r);
  // Mission index 1 never shows it, rated or not.
  Session fresh;
  // Level 2 opens with a briefing, so StartGame comes first to bring the mission into play. The
  // stored key counts from zero and the event from one: winning level 2 sets LevelCompleted1 and
  // logs LevelCompleted:2. The separate session keeps the coins of the runs above out of the sum
  // of 150.
  r = fresh.play(R"(
@1s   invoke GameManager StartGame
@2s   invoke GameManager LevelComplete
@2.1s check active Canvas/RatePanel 0
@2.1s check active Canvas/LevelCompleteDialog 1
@2.1s check int TotalCoins 150
@2.1s check int LevelCompleted1 1
@2.1s check int LevelCompleted0 0
@2.1s expect "Event: LevelCompleted:2"
@2.5s quit
)",
                 {"--level", "2"});
  expectOk(r);
  open = fresh.unlocked();
  ASSERT_GE(open.size(), 3u);
  // Winning level 2 opens level 3, which is index 2.
  EXPECT_TRUE(open[2]);
}

// The fifth kill at 1.2 s puts the completion at 4.2 s, between the looks at 4.1 and 4.3 s.
// Hitting the dead Raptor5 again at 1.5 s must not count. OnDieEnemy called directly at 2 s does
// raise the label to 6/5, and if it started a completion of its own that would arrive at 5 s, so
// the coins are read again at 5.5 s.
TEST(MissionScenario, TheFifthOfFiveKillsCompletesThreeSecondsLaterAndASixthChangesNothing) {
  Session s;
  s.preset["GameRated"] = 1;  // straight to the dialog
  // Raptor4 takes two hits of 30 instead of one large one, which shows that damage adds up over
  // hits and that the creature counts as one kill, not as one for each hit.
  Result r = s.play(R"(
@0.5s check dump Canvas/WinMain/KillCounter/KillText "text=0/5"
@1s   invoke Missions/Mission1/Raptor1 ApplyDamage 1000
@1s   invoke Missions/Mission1/Raptor2 ApplyDamage 1000
@1s   invoke Missions/Mission1/Raptor3 ApplyDamage 1000
@1s   invoke Missions/Mission1/Raptor4 ApplyDamage 30
@1s   invoke Missions/Mission1/Raptor4 ApplyDamage 30
@1.1s check dump Canvas/WinMain/KillCounter/KillText "text=4/5"
@1.2s invoke Missions/Mission1/Raptor5 ApplyDamage 1000
@1.3s check dump Canvas/WinMain/KillCounter/KillText "text=5/5"
@1.5s invoke Missions/Mission1/Raptor5 ApplyDamage 1000
@1.6s check dump Canvas/WinMain/KillCounter/KillText "text=5/5"
@2s   invoke Canvas/WinMain/KillCounter OnDieEnemy
@2.1s check dump Canvas/WinMain/KillCounter/KillText "text=6/5"
@4.1s check active Canvas/LevelCompleteDialog 0
@4.3s check active Canvas/LevelCompleteDialog 1
@4.3s check int TotalCoins 100
@5.5s check int TotalCoins 100
@5.5s check dump Missions/Mission1/Raptor5 "state=Dead"
@340  quit
)",
                    {"--level", "1"});
  expectOk(r);
  // Equal coins alone could hide a second completion that paid nothing; the event count would
  // still show it.
  EXPECT_EQ(r.count("Event: LevelCompleted:1"), 1) << r.log;
}

TEST(MissionScenario, TheGoalZoneEnteredTwiceCompletesOnceSevenSecondsAfterTheFirstEntry) {
  Session s;
  // The player goes in at 2 s, out at 3 s and in again at 4 s. The dialog must come at 2 + 7 = 9
  // s; a delay restarted by the second entry would end at 11 s. The run lasts until frame 700,
  // about 11.7 s, so a second completion would still be logged before it quits. No rate preset is
  // needed, as mission index 1 shows no prompt.
  Result r =
      s.play(R"(
@0.2s invoke GameManager StartGame
@1.9s check active Missions/Mission2/Goal/Flare 0
@2.1s check active Missions/Mission2/Goal/Flare 1
@8.9s check active Canvas/LevelCompleteDialog 0
@9.1s check active Canvas/LevelCompleteDialog 1
@9.1s check int TotalCoins 150
@700  quit
)",
             {"--level", "2"},
             {moveTo(at(2), "Missions/Mission2/Goal"), moveTo(at(3), "Missions/Mission2/StartPos"),
              moveTo(at(4), "Missions/Mission2/Goal")});
  expectOk(r);
  EXPECT_EQ(r.count("Event: LevelCompleted:2"), 1) << r.log;
}

// The glide runs at normal speed and the freeze comes at its end, so the time scale is sampled on
// both sides. Start is pressed at frame 710 in the frozen scene: it has to restore the time scale
// as well as swap the panels, the controls and the camera.
TEST(MissionScenario, AGlideMissionFreezesWithTheBriefingShownUntilStartGame) {
  Session s;
  engine::Vec3 start;
  Result r = s.play(R"(
@1s   check active IntroCam 1
@1s   check active Canvas/MissionPanel 1
@1s   check active Canvas/WinMain 0
@1s   check dump GameManager "isStartLerpCam=1"
@1s   check dump Canvas/MissionPanel/MissionText "text=Reach the camp"
@700  check dump GameManager "isStartLerpCam=0"
@700  check active Canvas/MissionPanel 1
@700  check active Canvas/WinControls 0
@710  press Canvas/MissionPanel/Start
@712  check active Canvas/MissionPanel 0
@712  check active Canvas/WinMain 1
@712  check active Canvas/WinControls 1
@712  check active IntroCam 0
@712  check active Missions/Mission2 1
@720  quit
)",
                    {"--level", "2"},
                    {expectTimeScale(60, 1, "gliding"),
                     expectTimeScale(700, 0, "frozen at the glide's end"),
                     expectTimeScale(715, 1, "playing"),
                     {715, [&](engine::Engine&) {
                        // The position is copied out here and compared after the run, so that the
                        // test holds no pointer into the scene once play has returned.
                        start = engine::findObject("Player")->transform().position();
                      }}});
  expectOk(r);
  // Both values belong to the second mission's start point. The height is left out, since the
  // player settles on the ground there.
  EXPECT_NEAR(start.x, -60, 0.01f);
  EXPECT_NEAR(start.z, -60, 0.01f);
}

// The stored value is inverted to what its name suggests: MusicHandler 1 means off and 0 means on,
// as the press at 2 s shows by storing 0 while the label turns to ON.
TEST(MissionScenario, MusicStoredOffStaysOffAndSilencesTheEffectsUntilSwitchedOn) {
  Session s;
  s.preset["MusicHandler"] = 1;
  int mutedBefore = 0, mutedAfter = 0, playedAfter = 0, playedBefore = 0;
  // Fires the held weapon directly, without the input path, so the shot falls on an exact frame
  // and depends on no key binding.
  auto fire = [](engine::Engine&) {
    auto* list = engine::findObject("Player")->getComponent<engine::fps::WeaponList>();
    list->currentWeapon()->fire();
  };
  // The effect counters are running totals, so each shot is judged by the difference across it.
  // The reading and the shot at 1 s share a frame and rely on hooks of one frame running in list
  // order: fired first, the shot would already be in mutedBefore and the difference would be 0
  // instead of 1. The same holds for the pair at 2.5 s.
  Result r =
      s.play(R"(
@0.5s check active GamePlayMusic 0
@0.5s check dump Canvas/WinMain/Music/MusicText "text=OFF"
@2s   press Canvas/WinMain/Music
@2.2s check int MusicHandler 0
@2.2s check dump Canvas/WinMain/Music/MusicText "text=ON"
@2.2s check active GamePlayMusic 1
@3s   quit
)",
             {"--level", "1"},
             {{at(1), [&](engine::Engine&) { mutedBefore = engine::fps::effectsMutedCount(); }},
              {at(1), fire},
              {at(1.1), [&](engine::Engine&) { mutedAfter = engine::fps::effectsMutedCount(); }},
              {at(2.5), [&](engine::Engine&) { playedBefore = engine::fps::effectsPlayed(); }},
              {at(2.5), fire},
              {at(2.6), [&](engine::Engine&) { playedAfter = engine::fps::effectsPlayed(); }}});
  expectOk(r);
  EXPECT_EQ(mutedAfter, mutedBefore + 1);
  EXPECT_EQ(playedAfter, playedBefore + 1);
}

// Opening the pause dialog and freezing the world are two steps, a second apart. The pause at 1 s
// would freeze at 2 s, but the resume at 1.5 s comes between, and a look at 2.5 s finds time still
// running.
TEST(MissionScenario, AResumeDuringThePausesFirstSecondCancelsTheFreeze) {
  Session s;
  // The second pause, at 3 s, is frame 180, so its freeze is due at frame 240: the time scale is
  // still 1 at 230 and 0 at 250. From there the steps go by frame, and the resume at 260 must
  // bring the scale back to 1.
  Result r = s.play(R"(
@1s   press Canvas/WinMain/Pause
@1.1s check active Canvas/PauseDialog 1
@1.1s check active Canvas/WinMain 0
@1.5s invoke GameManager BtnResume
@1.6s check active Canvas/PauseDialog 0
@1.6s check active Canvas/WinControls 1
@3s   invoke GameManager BtnPause
@190  check active Canvas/PauseDialog 1
@260  press Canvas/PauseDialog/Resume
@265  check active Canvas/PauseDialog 0
@265  check active Canvas/WinMain 1
@265  check active Canvas/WinControls 1
@300  expect "Event: PauseButton"
@300  quit
)",
                    {"--level", "1"},
                    {expectTimeScale(at(2.5), 1, "the cancelled pause did not freeze"),
                     expectTimeScale(230, 1, "the world moves on for a second"),
                     expectTimeScale(250, 0, "paused"), expectTimeScale(265, 1, "resumed")});
  expectOk(r);
  // The cancelled pause logs its event too, since the event belongs to the press and not to the
  // freeze.
  EXPECT_EQ(r.count("Event: PauseButton"), 2);
}

// Escape opens the pause and p closes it, so the two keys are interchangeable. With the pause at
// frame 60 the freeze falls at about 120, well before the look at 190; the second key must
// therefore be read while time stands still.
TEST(MissionScenario, TheDesktopPauseKeyPausesAndResumesAndDoesNothingOnceTheMissionIsOver) {
  Session s;
  Result r = s.play(R"(
@60   key tap escape
@62   check active Canvas/PauseDialog 1
@200  key tap p
@202  check active Canvas/PauseDialog 0
@202  check active Canvas/WinControls 1
@202  check active Canvas/WinMain 1
@260  invoke GameManager GameOver
@270  key tap escape
@272  check active Canvas/PauseDialog 0
@272  check active Canvas/GameOverDialog 1
@280  quit
)",
                    {"--level", "1"},
                    {expectTimeScale(190, 0, "paused by the key"),
                     expectTimeScale(205, 1, "resumed by the key")});
  expectOk(r);
  // One event for three key presses: neither the resume nor the press after GameOver may log a
  // pause.
  EXPECT_EQ(r.count("Event: PauseButton"), 1);
}

// Pressing Key0 makes the settings wait for a new key, and Escape is what ends that wait. The same
// key press must not also reach the pause toggle, or the game would start running behind an open
// settings panel. By frame 150 the pause of frame 10 has long frozen the world.
TEST(MissionScenario, EscapeThatEndsARebindingInThePauseSettingsDoesNotResume) {
  Session s;
  Result r = s.play(R"(
@10   key tap p
@150  press Canvas/PauseDialog/Settings
@160  press Canvas/SettingsPanel/Window/Body/Key0
@170  key tap escape
@180  check active Canvas/PauseDialog 1
@180  check active Canvas/SettingsPanel 1
@190  quit
)",
                    {"--level", "1"}, {expectTimeScale(185, 0, "still paused")});
  expectOk(r);
  EXPECT_EQ(r.count("Event: PauseButton"), 1);
}

// Two ways in are covered: values stored before the start, which must be on the player by frame 2,
// and a change made in the panel. The toggle at frame 160 leaves invertY at 1 until the panel
// closes at 180, so the panel holds its edits back and applies them together.
TEST(MissionScenario, StoredLookSettingsReachThePlayerAndChangesInThePauseTakeEffectOnDone) {
  Session s;
  s.preset["Settings.InvertY"] = 1;
  // The presets hold whole numbers, so the field of view, stored as a float, is written through
  // the engine's store instead.
  s.setUp = [](engine::Engine& e) { e.store().setFloat("Settings.FieldOfView", 80); };
  Result r = s.play(R"(
@2    check dump Player/Head "fov=80"
@2    check dump Player "invertY=1"
@10   key tap p
@150  press Canvas/PauseDialog/Settings
@160  press Canvas/SettingsPanel/Window/Body/InvertY
@170  check dump Player "invertY=1"
@180  press Canvas/SettingsPanel/Window/Body/Close
@190  check dump Player "invertY=0"
@190  check active Canvas/PauseDialog 1
@200  quit
)",
                    {"--level", "1"});
  expectOk(r);
}

// The dialog ignores presses for a short time after it opens. The press two frames after GameOver,
// meant for whatever was there before, must not restart the level; the one 40 frames after it
// must. Any change to that guard time has to stay between these two.
TEST(MissionScenario, AClickLandingAsAnEndDialogOpensDoesNotPressItsButtons) {
  Session s;
  Result r = s.play(R"(
@60   invoke GameManager GameOver
@62   press Canvas/GameOverDialog/Replay
@80   reject "Event: LevelRestart"
@100  press Canvas/GameOverDialog/Replay
@110  expect "Event: LevelRestart:1"
@120  quit
)",
                    {"--level", "1"});
  expectOk(r);
}

// Death at 1 s puts the failure at 4 s, bracketed at 3.9 and 4.1 s. Damage of 1000 leaves the
// health at 0, not below. This is level 1 with no rating stored, where a real completion would
// bring up the rate prompt, so an absent RatePanel together with 0 coins shows that LevelComplete
// was turned away at its start.
TEST(MissionScenario, ThePlayersDeathFailsThreeSecondsLaterAndACompletionAfterItChangesNothing) {
  Session s;
  Result r = s.play(R"(
@1s   invoke Player TakeDamage 1000
@1.1s check dump Player "hp=0"
@3.9s check active Canvas/GameOverDialog 0
@4.1s check active Canvas/GameOverDialog 1
@4.1s check dump Canvas/GameOverDialog/Reason "text=The dinosaurs brought you down."
@4.5s invoke GameManager LevelComplete
@4.6s check active Canvas/RatePanel 0
@4.6s check int TotalCoins 0
@5s   quit
)",
                    {"--level", "1"});
  expectOk(r);
  EXPECT_EQ(r.count("Game Over"), 1);
}

// The ravine fails the mission as the player drops into it; the fall goes on to its floor
// (height 1) under the failure dialog.
TEST(MissionScenario, ACutSceneKeepsThePlayerAwayUntilSkippedAndTheRavineFailsAtOnce) {
  Session s;
  // Skip has to do three things at once: bring the player back, close the briefing and remove the
  // cut-scene object, the last looked for by a hook at 2.3 s. The look at 4.2 s, just before the
  // drop, shows that nothing else had failed the mission.
  Result r = s.play(
      R"(
@1s   check active Player 0
@1s   check active Canvas/MissionPanel 1
@2s   press CutScene_Tyrant(Clone)/CutSceneCanvas/Skip
@2.2s check active Player 1
@2.2s check active Canvas/MissionPanel 0
@2.2s expect "Event: SkipLevelButton"
@4.2s check active Canvas/GameOverDialog 0
@4.5s check active Canvas/GameOverDialog 1
@4.5s check dump Canvas/GameOverDialog/Reason "text=You fell to your death."
@5.8s quit
)",
      {"--level", "3"},
      {{at(2.3),
        [](engine::Engine&) { EXPECT_EQ(engine::findObject("CutScene_Tyrant(Clone)"), nullptr); }},
       {at(4.3),
        [](engine::Engine&) {
          // Drops the player in above the floor without walking there. The failure is due between
          // this frame and 4.5 s.
          engine::findObject("Player")->transform().setPosition({110, 7, 0});
        }},
       {at(4.4),
        [](engine::Engine&) {
          // Still high up a tenth of a second later: the failure dialog seen at 4.5 s cannot have
          // been set off by landing.
          EXPECT_GT(engine::findObject("Player")->transform().position().y, 5);
        }},
       {at(5.6), [](engine::Engine&) {
          // The landing has to happen before the freeze that follows a failure, so this looks at
          // 5.6 s, little more than a second after the drop.
          EXPECT_NEAR(engine::findObject("Player")->transform().position().y, 1, 0.05f);
        }}});
  expectOk(r);
}

// The cut-scene's caption never covers the briefing shown with it, on any shape of screen:
// it sits under the briefing, over it when there is no room below, and is left out when
// there is room for it nowhere.
TEST(MissionScenario, TheCutScenesCaptionNeverCoversTheBriefing) {
  // A screen size and whether the caption finds room on it. The last case is very wide but only
  // 300 high, which leaves no space above or below the briefing.
  struct Case {
    int width, height;
    bool shown;
  };
  for (Case c : {Case{1280, 720, true}, Case{2340, 1080, true}, Case{1024, 768, true},
                 Case{3840, 1080, true}, Case{1600, 300, false}}) {
    SCOPED_TRACE(fmt::format("{}x{}", c.width, c.height));
    Session s;
    // Both start at the values that fail a size which should show the caption, so a hook that did
    // not run cannot pass for a good layout there.
    bool overlap = true, shown = false;
    Result r = s.play(
        "@40 quit\n",
        {"--level", "3", "--width", std::to_string(c.width), "--height", std::to_string(c.height)},
        {{30, [&](engine::Engine&) {
            auto rect = [](const char* path) {
              return engine::findByPath(path)
                  ->getComponent<engine::ui::RectTransform>()
                  ->screenRect()
                  .value();
            };
            const auto a = rect("CutScene_Tyrant(Clone)/CutSceneCanvas/Caption");
            const auto b = rect("Canvas/MissionPanel");
            // Two boxes overlap when they do so on both axes. The comparisons are strict, so
            // touching edges are allowed: a caption starting at y 100 under a panel ending at y
            // 100 gives 100 < 100, which is false.
            overlap = a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
                      b.y < a.y + a.height;
            // Leaving the caption out means switching off its text component; the object and its
            // rectangle remain. The overlap is therefore computed for a hidden caption as well and
            // counts only together with this flag.
            shown = engine::findByPath("CutScene_Tyrant(Clone)/CutSceneCanvas/Caption")
                        ->getComponent<engine::ui::Text>()
                        ->enabled();
          }}});
    expectOk(r);
    EXPECT_EQ(shown, c.shown);
    EXPECT_FALSE(shown && overlap);
  }
}

// The cut-scenes' camera circles its scene for a whole turn (30 s) without entering a tree,
// also one far taller than the valley's (planted on its way).
TEST(MissionScenario, TheCutSceneCameraNeverPassesThroughATree) {
  // The two missions that have a circling cut-scene camera. The names carry the "(Clone)" suffix
  // because the scenes are instantiated when the level starts.
  for (auto [level, camera] :
       {std::pair{3, "CutScene_Tyrant(Clone)"}, std::pair{10, "CutScene_LastStand(Clone)"}}) {
    Session s;
    std::vector<Hook> hooks;
    int checked = 0;
    // The names from the structured binding are copied into new captures, since before C++20 a
    // lambda cannot capture a structured binding directly. The copies also keep the hooks
    // independent of the loop variables.
    hooks.push_back(
        {5, [camera = camera](engine::Engine&) {
           auto* cam = engine::findObject(camera)->getComponent<content::mission::CutSceneCamera>();
           engine::Object* trees = engine::findByPath("Environment/Trees");
           // As a child of the valley's trees the giant is also covered by the sampling loop
           // below, which walks all children of that object. It borrows the mesh of the first
           // tree, so there must be at least one.
           engine::Object* giant = engine::createObject("Giant", trees);
           giant->addComponent<engine::render::MeshRenderer>()->mesh =
               trees->transform()
                   .children()
                   .front()
                   ->object()
                   .getComponent<engine::render::MeshRenderer>()
                   ->mesh;
           // The angle runs from +z towards +x, so 60 degrees puts the tree at 0.87 of the radius
           // in x and 0.5 in z, right on the circle. A full turn in 30 s is 12 degrees a second.
           const float a = 60 * engine::mathf::kDeg2Rad;  // ahead on its way
           giant->transform().setPosition(cam->center + engine::Vec3{std::sin(a) * cam->radius, -1,
                                                                     std::cos(a) * cam->radius});
           giant->transform().setLocalScale({3, 4, 3});
           // The giant is entered in the camera's list by hand, as the camera steers around what
           // this list holds.
           cam->obstacles.push_back(giant->getComponent<engine::render::MeshRenderer>());
         }});
    // Samples every fifth frame from 10, after the giant is planted at 5. Up to 30 s, or frame
    // 1800, that makes 358 samples. The hooks keep a reference to the counter, which outlives the
    // play call.
    for (int64_t f = 10; f < at(30); f += 5)
      hooks.push_back({f, [&, camera = camera, level = level](engine::Engine&) {
                         engine::Object* cam = engine::findObject(camera);
                         ASSERT_TRUE(cam) << camera;
                         const engine::Vec3 p = cam->transform().position();
                         for (engine::Transform* t :
                              engine::findByPath("Environment/Trees")->transform().children()) {
                           auto* r = t->object().getComponent<engine::render::MeshRenderer>();
                           const auto b = r->worldBounds();
                           // The box is widened by half a unit on all sides, so passing a tree too
                           // closely fails as well. World bounds are a plain box around the whole
                           // mesh, which makes the test stricter than the tree's real shape.
                           const engine::Vec3 lo = b.min() - engine::Vec3{0.5f, 0.5f, 0.5f};
                           const engine::Vec3 hi = b.max() + engine::Vec3{0.5f, 0.5f, 0.5f};
                           const bool inside = p.x > lo.x && p.y > lo.y && p.z > lo.z &&
                                               p.x < hi.x && p.y < hi.y && p.z < hi.z;
                           EXPECT_FALSE(inside)
                               << "level " << level << " at " << p.x << "," << p.y << "," << p.z;
                         }
                         ++checked;
                       }});
    Result r = s.play("@31s quit\n", {"--level", std::to_string(level)}, hooks, 40);
    expectOk(r);
    // Guards against an empty pass: if the hooks stopped early or found no camera, no tree would
    // be reported and the test would look fine. 300 leaves some slack below the 358 expected.
    EXPECT_GT(checked, 300);
  }
}

// Three kills must open nothing and the fourth opens both points and the panel. Using the first
// point switches it off and opens the extraction at once, while the second point stays available;
// the extraction does not wait for both.
TEST(MissionScenario, TheBombStageOpensOnTheFourthKillAndEachPointWorksOnce) {
  Session s;
  Result r = s.play(R"(
@1s   invoke Missions/Mission5/Raptor1 ApplyDamage 1000
@1s   invoke Missions/Mission5/Raptor2 ApplyDamage 1000
@1s   invoke Missions/Mission5/Raptor3 ApplyDamage 1000
@1.2s check active Missions/Mission5/BombPoint1 0
@1.2s check active Canvas/BombPanel 0
@1.5s invoke Missions/Mission5/Raptor4 ApplyDamage 1000
@1.6s check active Missions/Mission5/BombPoint1 1
@1.6s check active Missions/Mission5/BombPoint2 1
@1.6s check active Canvas/BombPanel 1
@1.6s check active Missions/Mission5/Extraction 0
@2s   press Canvas/BombPanel/OK
@2.1s check active Canvas/BombPanel 0
@3.2s check active Missions/Mission5/BombPoint1 0
@3.2s check dump Missions/Mission5/BombPoint1 "active=0"
@3.2s check active Missions/Mission5/Extraction 1
@3.2s check active Missions/Mission5/BombPoint2 1
@3.5s quit
)",
                    {"--level", "5"}, {moveTo(at(3), "Missions/Mission5/BombPoint1")});
  expectOk(r);
}

TEST(MissionScenario, AHerdCrossingTheFenceLineSwapsTheScenesAndShowsThePanelLater) {
  Session s;
  // Takes the state of the Alarm scene at 2.5 s, a full second after the player stood in the zone,
  // so a delayed reaction to the player would be caught too.
  bool swappedAt = false;
  Result r = s.play(
      R"(
@1s   check active Missions/Mission4/Calm 1
@1s   check active Missions/Mission4/Alarm 0
@34s  check active Missions/Mission4/Alarm 1
@34s  check active Missions/Mission4/Calm 0
@34s  check active Canvas/StampedePanel 1
@34.5s quit
)",
      {"--level", "4"},
      {{at(1.5),
        [&](engine::Engine&) {
          // The player walking through the zone sets off nothing.
          engine::Object* zone = engine::findByPath("Missions/Mission4/FenceLine");
          // Puts the player exactly where the herd has to cross, which is the strictest test that
          // the zone tells creatures from the player.
          engine::findObject("Player")->transform().setPosition(zone->transform().position());
        }},
       {at(2.5),
        [&](engine::Engine&) {
          // By 34 s the herd has followed the player over the line, so the same flag read then
          // must be on. The long wait covers the herd's walk and the panel's delay.
          swappedAt = engine::findByPath("Missions/Mission4/Alarm")->activeSelf();
          // Back west of the fence, near enough for the herd to notice and come.
          engine::findObject("Player")->transform().setPosition({-150, 20, 0});
        }}},
      60);
  expectOk(r);
  EXPECT_FALSE(swappedAt);
}

// For these missions a second stored number, _Level, picks the variant inside the mission named by
// --level. With 3 in mission 6 the sniper rifle is carried, loaded with 6 of its rounds and 25 in
// reserve, and the ordinary rifle is not; with 13 in mission 8 the start position is number 3.
TEST(MissionScenario, PanelLevelsPickTheStartPointAndTheSniperRifle) {
  Session s;
  s.preset["_Level"] = 3;
  Result r = s.play(R"(
@1s   check dump Player/Head/Gun_Sniper "carried=1 ammo=6/25"
@1s   check dump Player/Head/Gun_Rifle "carried=0"
@1s   check dump Player "weapon=SNIPER RIFLE"
@1.2s quit
)",
                    {"--level", "6"});
  expectOk(r);
  // A second session, so that the first one's _Level and whatever its run stored do not reach this
  // one.
  Session t;
  t.preset["_Level"] = 13;
  r = t.play(R"(
@1s   check dump Missions/Mission8 "positionNo=3"
@1.2s quit
)",
             {"--level", "8"});
  expectOk(r);
}

TEST(MissionScenario, TheEndDialogsButtonsLeaveForTheirScenesAndNextRecordsTheLevelAgain) {
  // The button's name under the dialog, the scene it must load and the event the log must show.
  struct Case {
    const char* button;
    const char* scene;
    const char* event;
  } cases[] = {
      {"Next", "LevelSelection", "Event: LevelCompleted:1"},
      {"Replay", "Loading", "Event: LevelRestart:1"},
      {"Home", "Menu", "Event: HomeButtonGamePlayScene"},
  };
  for (const auto& c : cases) {
    Session s;
    s.preset["GameRated"] = 1;
    // The dialog is up after 1 s and the scene frozen from about 3 s: the press goes by frame.
    Result r = s.play(fmt::format(R"(
@1s   invoke GameManager LevelComplete
@240  press Canvas/LevelCompleteDialog/{}
@250  expect "Scene \"{}\" "
@250  quit
)",
                                  c.button, c.scene),
                      {"--level", "1"});
    expectOk(r);
    EXPECT_GE(r.count(c.event), 1) << c.button;
    // The completion at 1 s logs this event once and the Next button logs it again, so exactly two
    // are expected. Replay and Home have events of their own, for which one is enough.
    if (std::string(c.button) == "Next") {
      EXPECT_EQ(r.count(c.event), 2) << r.log;
    }
    std::vector<bool> open = s.unlocked();
    ASSERT_GE(open.size(), 2u);
    // Holds for all three buttons: it is the completion that opens level 2, not the way the player
    // leaves the dialog.
    EXPECT_TRUE(open[1]);
  }
}

// PlayerIndex counts from zero, like the number in the gun keys, so 2 goes with gun2. The shotgun
// is bought but not chosen: it is carried with its object switched off, and the q key reaches it
// after the handgun. The sniper rifle, not bought, is neither owned nor carried.
TEST(MissionScenario, ThePlayerStartsWithTheWeaponChosenOnTheWeaponScreen) {
  Session s;
  s.preset["gun1"] = 1;         // the weapon screen's second weapon, the shotgun, was bought
  s.preset["gun2"] = 1;         // and its third, the AK-47,
  s.preset["PlayerIndex"] = 2;  // which was chosen
  Result r = s.play(R"(
@1    check dump Player "weapon=AK-47 RIFLE"
@1    check dump Player/Head/Gun_Shotgun "owned=1 carried=1"
@1    check dump Player/Head/Gun_Sniper "owned=0 carried=0"
@1    check active Player/Head/Gun_Shotgun 0
@1    key tap q
@3    check dump Player "weapon=Handgun"
@4    key tap q
@6    check dump Player "weapon=PUMP SHOTGUN"
@10   quit
)",
                    {"--level", "1"});
  expectOk(r);
}

// A mission starts fair: as play begins every dinosaur stands beyond the distance at which it
// notices the player and charges, with a few steps to spare.
Hook expectNoneInChargeRange(int64_t frame, int level) {
  // Measures on the ground plane, leaving height out, so a dinosaur on a hill gains no distance
  // from its altitude. The margin is 5 units: one that notices at 40 has to stand more than 45
  // away.
  return {frame, [level](engine::Engine& e) {
            engine::Object* player = engine::findObject("Player");
            ASSERT_TRUE(player);
            const engine::Vec3 p = player->transform().position();
            int seen = 0;
            for (auto* c : e.findAllOfType<engine::fps::Creature>()) {
              const engine::Vec3 d = c->transform().position() - p;
              const float dist = std::hypot(d.x, d.z);
              EXPECT_GT(dist, c->noticeRange + 5)
                  << "level " << level << ": " << c->object().name() << " stands " << dist
                  << " from the start and notices at " << c->noticeRange;
              ++seen;
            }
            // Without this a level whose creatures were not found would pass with nothing
            // compared.
            EXPECT_GT(seen, 0) << "level " << level;
          }};
}

TEST(MissionScenario, EveryMissionOfTheTableStartsAndPlaysWithoutErrors) {
  // Pieces of the briefings, entry 0 for level 1. They are matched as part of the label's text, so
  // the rest of a briefing can change without touching the test.
  const char* expectedPanelText[10] = {"Hunt down 5", "Reach the camp", "Two tyrants",
                                       "A herd grazes", "Clear the nest", "Six raptors",
                                       "stone bridge",
                                       // the panel flow's briefing, written when the mission's
                                       // objects first become active (fresh install: level 0)
                                       "Panel level 10", "A tyrant and its pack", "signal fire"};
  for (int level = 1; level <= 10; ++level) {
    Session s;
    // The distances are taken one frame after StartGame, when the player is active at its start
    // point and the dinosaurs have had no time to move off their places. The briefing line is
    // checked at frame 1, before StartGame closes it.
    Result r =
        s.play(fmt::format(R"(
@1    check dump Canvas/MissionPanel/MissionText "{}"
@0.5s invoke GameManager StartGame
@1s   check active Missions/Mission{} 1
@1s   check active Canvas/WinMain 1
@1s   check active Player 1
@3s   quit
)",
                           expectedPanelText[level - 1], level),
               {"--level", std::to_string(level)}, {expectNoneInChargeRange(at(0.5) + 1, level)});
    expectOk(r);
    EXPECT_EQ(r.log.find("error:"), std::string::npos) << "level " << level << "\n" << r.log;
    EXPECT_EQ(r.log.find("Exception"), std::string::npos) << "level " << level;
  }
}

TEST(MissionScenario, ALevelThatSelectsNoMissionPlaysTheFirstAndIsStoredAsLevelOne) {
  // A missing value, one past the table, one below it and the two ends of int. The ends catch
  // arithmetic done before the range check: one less than the minimum, or one more than the
  // maximum, does not fit in an int.
  const std::optional<int> stored[] = {std::nullopt, 99, std::numeric_limits<int>::min(),
                                       std::numeric_limits<int>::max(), -1};
  for (const auto& level : stored) {
    SCOPED_TRACE(level ? std::to_string(*level) : "fresh install");
    Session s;
    s.preset["GameRated"] = 1;  // no rate prompt
    if (level) {
      s.preset["CurrentLevel"] = *level;
      s.preset["LevelComplete"] = *level;
    }
    // No --level is passed, so the stored values decide. Both keys must read 1 afterwards, which
    // repairs the store and makes the win count for the mission that was really played.
    Result r = s.play(R"(
@0.5s check active Missions/Mission1 1
@0.5s check active Missions/Mission2 0
@0.5s check dump GameManager "levelIndex=0"
@0.5s check int CurrentLevel 1
@0.5s check int LevelComplete 1
@0.6s invoke GameManager LevelComplete
@1s   expect "Event: LevelCompleted:1"
@1s   quit
)",
                      {});
    expectOk(r);
    // The fallback is reported once in each case, the fresh install included.
    EXPECT_EQ(r.count("selects no mission"), 1) << r.log;
    std::vector<bool> open = s.unlocked();
    ASSERT_GE(open.size(), 2u);
    EXPECT_TRUE(open[1]) << "winning the fallback mission opens level 2";
  }
}

}  // namespace

namespace {

// The weapon chosen on the weapon screen is in the player's hands when the mission starts, and
// the weapons bought there are the ones carried; the rest stay behind.
TEST(MissionScenario, TheChosenWeaponIsHeldAndOnlyBoughtOnesAreOwned) {
  // PlayerIndex and the bought guns go in; the weapon held, one weapon owned and one not owned are
  // expected. In the last case the owned weapon is not the held one, so ownership is seen apart
  // from the choice. The first case buys nothing: the pistol needs no purchase.
  struct Case {
    int playerIndex;
    std::map<std::string, int> bought;
    const char* held;
    const char* ownedPath;
    const char* notOwnedPath;
  };
  const Case cases[] = {
      {0, {}, "M9 PISTOL", "Player/Head/Gun_Pistol", "Player/Head/Gun_Rifle"},
      {2, {{"gun2", 1}}, "AK-47 RIFLE", "Player/Head/Gun_Rifle", "Player/Head/Gun_Shotgun"},
      {4,
       {{"gun1", 1}, {"gun4", 1}},
       "SNIPER RIFLE",
       "Player/Head/Gun_Shotgun",
       "Player/Head/Gun_Hunting"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held);
    Session s;
    // This replaces the whole preset map, so PlayerIndex has to be set after it or it would be
    // lost.
    s.preset = c.bought;
    s.preset["PlayerIndex"] = c.playerIndex;
    Result r = s.play(fmt::format(R"(
@2    check dump Player "weapon={}"
@2    check dump {} "owned=1"
@2    check dump {} "owned=0"
@3    quit
)",
                                  c.held, c.ownedPath, c.notOwnedPath),
                      {"--level", "1"});
    expectOk(r);
  }
}

}  // namespace

namespace {

// Felling the tyrant of "The Tyrant" announces the rifle reward for 3 seconds, once.
TEST(MissionScenario, TheFirstTyrantAnnouncesTheRifleRewardOnce) {
  // The kill at frame 60 shows the text until about 60 + 3 * 60 = 240, so it is looked for at 220
  // and must be gone at 250. StartGame at frame 10 ends the cut-scene first, and the look at 60
  // shows that starting the mission alone announces nothing.
  Session s;
  Result r = s.play(R"(
@10   check active Canvas/WinMain/Ak47UnlockTxt 0
@10   invoke GameManager StartGame
@60   check active Canvas/WinMain/Ak47UnlockTxt 0
@60   invoke Missions/Mission3/Rex1 ApplyDamage 10000
@62   check active Canvas/WinMain/Ak47UnlockTxt 1
@220  check active Canvas/WinMain/Ak47UnlockTxt 1
@250  check active Canvas/WinMain/Ak47UnlockTxt 0
@250  check dump Missions/Mission3/Rex1 "isReward=1"
@251  reject "Exception"
@252  quit
)",
                    {"--level", "3"});
  expectOk(r);
}

}  // namespace
