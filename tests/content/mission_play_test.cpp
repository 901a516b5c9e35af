// Mission play as a player meets it: the ads asked for at the end of a mission, the briefing
// called up again, the get-ready band, pausing after the end, and whole missions won and lost
// with keyboard and mouse against the scene's own creatures.
#include "scenario.h"

#include <fmt/format.h>

#include "../ads/fakes.h"
#include "content/frontend_screens.h"
#include "content/frontend_tables.h"
#include "engine/adsdk/ad_services.h"
#include "engine/kits/fps/fps.h"
#include "engine/kits/minimap/minimap.h"
#include "engine/render/components.h"
#include "mission/GameManager.h"

namespace {

using scenario::at;
using scenario::Hook;
using scenario::Result;
using scenario::Session;

void expectOk(const Result& r) {
  EXPECT_EQ(r.code, 0) << r.out << r.err << "\n--- log ---\n" << r.log;
}

Hook expectTimeScale(int64_t frame, float scale, std::string what) {
  return {frame, [scale, what](engine::Engine& e) {
            EXPECT_FLOAT_EQ(e.time().timeScale(), scale)
                << what << " (frame " << e.time().frameCount << ")";
          }};
}

void freezeCreatures(engine::Engine& e) {
  for (auto* c : e.findAllOfType<engine::fps::Creature>()) c->setEnabled(false);
}

// Either ending: one frame later the banner, the rectangle and the interstitial are asked for,
// in that order, and two seconds after that the scene stands still.
TEST(MissionPlay, OneFrameAfterEitherEndingTheBannerRectangleAndInterstitialComeInThatOrder) {
  for (const char* ending : {"GameOver", "LevelComplete"}) {
    SCOPED_TRACE(ending);
    fakes::Calls calls;
    fakes::Primary* primary = nullptr;
    Session s;
    s.preset["GameRated"] = 1;  // the completion goes straight to its dialog
    s.setUp = [&](engine::Engine& e) {
      auto p = std::make_unique<fakes::Primary>(calls);
      primary = p.get();
      engine::adsdk::install(e, {}).setNetworks(std::move(p),
                                                std::make_unique<fakes::Second>(calls));
    };
    size_t atEnding = 0, oneFrameLater = 0;
    std::vector<std::string> afterEnding;
    Result r = s.play(fmt::format(R"(
@100  invoke GameManager {}
@300  quit
)",
                                  ending),
                      {"--level", "1"},
                      {{1, freezeCreatures},
                       {90, [&](engine::Engine&) { primary->interstitial->loaded = true; }},
                       {100, [&](engine::Engine&) { atEnding = calls.list.size(); }},
                       {101, [&](engine::Engine&) { oneFrameLater = calls.list.size(); }},
                       {102,
                        [&](engine::Engine&) {
                          afterEnding.assign(calls.list.begin() + long(atEnding), calls.list.end());
                        }},
                       expectTimeScale(218, 1, "still running"),
                       expectTimeScale(224, 0, "frozen two seconds on")});
    expectOk(r);
    EXPECT_EQ(oneFrameLater, atEnding) << "nothing asked for in the ending's own frame";
    EXPECT_EQ(afterEnding,
              (std::vector<std::string>{"banner top-left show", "medium rectangle bottom-left show",
                                        "interstitial show"}));
  }
}

// MISSION on the display shows the briefing again for 5 seconds with CLOSE instead of START,
// so the clock runs on and the player stays where he is, and an ending closes it; the get-ready
// band at the start of play closes once, by GO or by itself.
TEST(MissionPlay, TheBriefingCalledUpDuringPlayOffersNoRestartAndTheGetReadyBandClosesOnce) {
  Session s;
  engine::Vec3 before, after;
  Result r = s.play(R"(
@0.3s check active Canvas/Wait2 1
@1.6s check active Canvas/Wait2 0
@3s   press Canvas/WinMain/Mission
@3.1s check active Canvas/MissionPanel 1
@3.1s check active Canvas/MissionPanel/Start 0
@3.1s check active Canvas/MissionPanel/Close 1
@3.1s check dump Canvas/MissionPanel/MissionText "text=Raptors raid the valley"
@3.1s check dump Canvas/MissionPanel/GameMsgs "closes in 5 seconds"
@7.9s check active Canvas/MissionPanel 1
@8.1s check active Canvas/MissionPanel 0
@9s   press Canvas/WinMain/Mission
@9.5s press Canvas/MissionPanel/Close
@9.6s check active Canvas/MissionPanel 0
@10s  check dump Canvas/WinMain/Clock/ClockText "text=1:20"
@10.5s press Canvas/WinMain/Mission
@11s  invoke GameManager GameOver
@11s  check active Canvas/MissionPanel 0
@11s  check active Canvas/WinMain/Mission 0
@11.1s quit
)",
                    {"--level", "1"},
                    {{1, freezeCreatures},
                     {at(2),
                      [&](engine::Engine&) {
                        // A few steps away from the start point.
                        auto& t = engine::findObject("Player")->transform();
                        t.setPosition(t.position() + engine::Vec3{3, 0, 3});
                        before = t.position();
                      }},
                     {at(9.8), [&](engine::Engine&) {
                        after = engine::findObject("Player")->transform().position();
                      }}});
  expectOk(r);
  EXPECT_NEAR(after.x, before.x, 0.01f) << "the player was sent back";
  EXPECT_NEAR(after.z, before.z, 0.01f) << "the player was sent back";

  // GO closes the band at once, and its own timer then leaves the screen alone (no second
  // fade).
  Session t;
  float fadeAfterTimer = -1;
  r = t.play(R"(
@0.5s press Canvas/Wait2/Band/Go
@0.6s check active Canvas/Wait2 0
@2.5s quit
)",
             {"--level", "1"},
             {{at(2.2), [&](engine::Engine&) {
                 auto* a =
                     engine::findByPath("Canvas/Wait")->getComponent<engine::anim::Animator>();
                 fadeAfterTimer = a->normalizedTime();
               }}});
  expectOk(r);
  EXPECT_GE(fadeAfterTimer, 0.99f) << "the fade played again when the band's timer ran out";
}

// Once a mission has ended, pausing cannot set it running again: the pause button does
// nothing, and a pause dialog that was opening when the ending came only closes.
TEST(MissionPlay, AnEndedMissionCannotBePausedAndResumedBackIntoPlay) {
  struct Case {
    const char* what;
    const char* script;
  } cases[] = {
      {"pause after the end", R"(
@1s   invoke GameManager GameOver
@1.5s press Canvas/WinMain/Pause
@1.6s check active Canvas/PauseDialog 0
@280  check active Canvas/WinControls 0
@300  quit
)"},
      {"ending during the pause's first second", R"(
@1s   press Canvas/WinMain/Pause
@1.5s invoke GameManager GameOver
@260  invoke GameManager BtnResume
@265  check active Canvas/PauseDialog 0
@265  check active Canvas/GameOverDialog 1
@265  check active Canvas/WinControls 0
@300  quit
)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    Result r = s.play(c.script, {"--level", "1"}, {expectTimeScale(290, 0, "still frozen")});
    expectOk(r);
    EXPECT_EQ(r.count("Event: PauseButton"), std::string(c.what) == "pause after the end" ? 0 : 1);
  }
}

// A mission reached through the panel menu pauses with that flow's pop-up panel: a fresh
// window at each press, the game at 3 % under it (and the mission's own pause dialog not
// there), resume (also by the pause key) removing it; its end dialogs lead home to the panel
// menu, or restart the mission.
TEST(MissionPlay, AfterThePanelMenuThePauseIsAFreshSlowMotionPanelAndTheEndsLeadBackThere) {
  const std::string journey = R"(
@10  press Canvas/MainPanel/Play
@20  press Canvas/LevelPanel/1
@30  expect "Scene \"Gun_Selection\" loaded"
@40  press Canvas/Picker/Next
@50  expect "Scene \"Loading\" loaded"
@240 expect "Scene \"Main\" loaded"
@360 press Canvas/WinMain/Pause
@400 press Canvas/PauseWindows/PausePanel/PauseDialog/Resume
@410 press Canvas/WinMain/Pause
@440 key tap p
@450 press Canvas/WinMain/Pause
)";
  struct Case {
    const char* what;
    const char* ending;
    const char* scene;  // where it leads
  } cases[] = {
      {"home from the pause", "@490 press Canvas/PauseWindows/PausePanel/PauseDialog/Home\n",
       "MainMenu"},
      {"home from the failure",
       "@460 press Canvas/PauseWindows/PausePanel/PauseDialog/Resume\n"
       "@470 invoke GameManager GameOver\n"
       "@520 press Canvas/GameOverDialog/Home\n",
       "MainMenu"},
      {"next from the completion",
       "@460 press Canvas/PauseWindows/PausePanel/PauseDialog/Resume\n"
       "@470 invoke GameManager LevelComplete\n"
       "@475 invoke GameManager RateNo\n"
       "@520 press Canvas/LevelCompleteDialog/Next\n",
       "MainMenu"},
      {"replay from the failure",
       "@460 press Canvas/PauseWindows/PausePanel/PauseDialog/Resume\n"
       "@470 invoke GameManager GameOver\n"
       "@520 press Canvas/GameOverDialog/Replay\n",
       "Main"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    s.scene = "MainMenu";
    std::string script =
        journey + c.ending + "@540 expect \"Scene \\\"" + c.scene + "\\\" loaded\"\n@545 quit\n";
    auto window = [] { return engine::findByPath("Canvas/PauseWindows/PausePanel"); };
    engine::Ref<engine::Object> first;
    bool fresh = false;
    auto pausedAt = [&](int64_t frame, std::function<void()> more) {
      return Hook{frame, [=](engine::Engine& e) {
                    EXPECT_NE(window(), nullptr) << "frame " << frame;
                    EXPECT_FLOAT_EQ(e.time().timeScale(), 0.03f) << "frame " << frame;
                    EXPECT_EQ(engine::findByPath("Canvas/PauseDialog"), nullptr)
                        << "one pause dialog";
                    more();
                  }};
    };
    auto resumedAt = [&](int64_t frame, const char* how) {
      return Hook{frame, [=](engine::Engine& e) {
                    EXPECT_EQ(window(), nullptr) << how;
                    EXPECT_FLOAT_EQ(e.time().timeScale(), 1) << how;
                  }};
    };
    Result r = s.play(script, {"--level", "1"},
                      {pausedAt(365, [&] { first = window(); }), resumedAt(405, "resumed"),
                       pausedAt(415, [&] { fresh = !first && window(); }),
                       resumedAt(445, "resumed by the pause key"), pausedAt(455, [] {})});
    expectOk(r);
    EXPECT_TRUE(fresh) << "each pause opens a window of its own";
  }
}

// While a dialog is up the mouse is the player's to click with: the held cursor goes, also under
// the rate prompt, where the game runs on, and comes back when the pause dialog's RESUME is
// clicked.
TEST(MissionPlay, TheDialogsLetTheHeldCursorGoAndResumeTakesItAgain) {
  struct Case {
    const char* what;
    const char* script;
    int64_t dialogFrame, afterFrame;
    bool lockedAfter;
  } cases[] = {
      {"the rate prompt", R"(
@1.5s invoke GameManager LevelComplete
@2.1s check active Canvas/RatePanel 1
@3s   quit
)",
       at(2), at(2.5), false},
      {"the pause dialog", R"(
@1s   press Canvas/WinMain/Pause
@260  press Canvas/PauseDialog/Resume
@280  quit
)",
       at(1.5), 270, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    bool playing = false, dialog = true, after = !c.lockedAfter;
    auto locked = [] { return engine::app().cursorLocked; };
    Result r = s.play(c.script, {"--level", "1"},
                      {{1, freezeCreatures},
                       {at(0.8), [&](engine::Engine&) { playing = locked(); }},
                       {c.dialogFrame, [&](engine::Engine&) { dialog = locked(); }},
                       {c.afterFrame, [&](engine::Engine&) { after = locked(); }}});
    expectOk(r);
    EXPECT_TRUE(playing);
    EXPECT_FALSE(dialog);
    EXPECT_EQ(after, c.lockedAfter);
  }
}

// (Lines after an ending go by frame: the scene's game time stops when it freezes.)

// Lost: the player walks up to the raptors and stands; their bites kill him, the failure dialog
// comes up, and REPLAY plays the mission again from its start.
TEST(MissionPlay, TheRaptorsBitesKillThePlayerAndReplayStartsTheMissionAgain) {
  Session s;
  Result r = s.play(R"(
@1s   key down w
@4s   key up w
@2400 check dump Player "hp=0"
@2400 check active Canvas/GameOverDialog 1
@2400 press Canvas/GameOverDialog/Replay
@2412 expect "Scene \"Loading\" "
@2600 check active Missions/Mission1 1
@2600 check dump Player "hp=100"
@2600 check active Canvas/GameOverDialog 0
@2600 quit
)",
                    {"--level", "1"},
                    {{at(0.5),
                      [](engine::Engine&) {
                        // Near the pack (as if walked there), facing it.
                        auto* p = engine::findObject("Player");
                        p->transform().setPosition({-10, p->transform().position().y + 15, -110});
                      }}},
                    45);
  expectOk(r);
  EXPECT_EQ(r.count("Event: LevelFailed:1"), 1) << r.log;
  EXPECT_EQ(r.count("Event: LevelRestart:1"), 1);
  EXPECT_EQ(r.count("Scene \"Main\" loaded"), 2);
}

// Once the mission is won the hunt is over: a raptor biting the player stops (the rate prompt
// keeps the game running meanwhile), and a raptor brought down has left the map before that.
TEST(MissionPlay, OnceTheMissionIsWonTheDinosaursStopBitingAndTheFallenLeaveTheMap) {
  Session s;
  float hpAtWin = -1, hpLater = -1;
  bool biterStoodDown = false, fallenOnMap = true, livingOnMap = false;
  auto raptor = [](int i) {
    return engine::findByPath(fmt::format("Missions/Mission1/Raptor{}", i));
  };
  Result r = s.play(
      R"(
@2.6s invoke GameManager LevelComplete
@6.5s check active Canvas/RatePanel 1
@6.5s quit
)",
      {"--level", "1"},
      {{at(0.5),
        [&](engine::Engine&) {
          auto* head = engine::findByPath("Player/Head");
          engine::Vec3 p = head->transform().position() + head->transform().forward() * 2.5f;
          raptor(1)->transform().setPosition(p - engine::Vec3{0, 1.65f, 0});
          raptor(2)->getComponent<engine::fps::CreatureDamage>()->applyDamage(1000);
        }},
       {at(1),
        [&](engine::Engine&) {
          auto marker = [&](int i) {
            return raptor(i)->getComponent<engine::minimap::MapMarker>()->shown();
          };
          fallenOnMap = marker(2);
          livingOnMap = marker(3);
        }},
       {at(2.7),
        [&](engine::Engine&) {
          hpAtWin =
              engine::findObject("Player")->getComponent<engine::fps::PlayerVitals>()->hitPoints;
        }},
       {at(6.4), [&](engine::Engine&) {
          hpLater =
              engine::findObject("Player")->getComponent<engine::fps::PlayerVitals>()->hitPoints;
          auto* c = raptor(1)->getComponent<engine::fps::Creature>();
          biterStoodDown = c->stoodDown() && c->state() == engine::fps::Creature::State::Idle;
        }}});
  expectOk(r);
  EXPECT_LT(hpAtWin, 100) << "the raptor bit before the win";
  EXPECT_FLOAT_EQ(hpLater, hpAtWin);
  EXPECT_TRUE(biterStoodDown);
  EXPECT_FALSE(fallenOnMap);
  EXPECT_TRUE(livingOnMap);
}

// Won: the player walks with the keyboard, turns with the mouse and shoots the five raptors
// with the mouse button; the completion dialog pays and NEXT leads to the level screen.
TEST(MissionPlay, FiveRaptorsShotWithTheMouseWinTheMissionAndNextLeadsOn) {
  Session s;
  s.preset["GameRated"] = 1;
  engine::Vec3 start, walked;
  float yawBefore = 0, yawAfter = 0;
  int placed = 0;
  // Puts the next raptor 8 units ahead of the player's eyes once the last one is down, the
  // sights on its trunk (its head, higher up, would count more).
  auto feed = [&](engine::Engine&) {
    auto* head = engine::findByPath("Player/Head");
    auto raptor = [](int i) {
      return engine::findByPath(fmt::format("Missions/Mission1/Raptor{}", i));
    };
    if (placed > 0) {
      auto* last = raptor(placed);
      if (!last->getComponent<engine::fps::CreatureDamage>()->dead()) return;
      last->transform().setPosition(last->transform().position() + engine::Vec3{0, -40, 0});
    }
    if (placed == 5) return;
    auto* next = raptor(++placed);
    engine::Vec3 p = head->transform().position() + head->transform().forward() * 8;
    next->transform().setPosition(p - engine::Vec3{0, 0.95f, 0});
  };
  std::vector<Hook> hooks{
      {1, freezeCreatures},
      {at(1),
       [&](engine::Engine&) { start = engine::findObject("Player")->transform().position(); }},
      {at(2.2),
       [&](engine::Engine&) {
         auto* p = engine::findObject("Player");
         walked = p->transform().position();
         yawBefore = p->transform().eulerAngles().y;
       }},
      {at(2.8), [&](engine::Engine&) {
         yawAfter = engine::findObject("Player")->transform().eulerAngles().y;
       }}};
  for (int64_t f = at(3); f < at(30); ++f) hooks.push_back({f, feed});
  // The shot report: the mission's time, every shot of the pistol (some went between raptors),
  // those that struck a raptor and its head, and the share that struck.
  std::string shown[5], expected[5];
  int hits = 0;
  hooks.push_back(
      {2040, [&](engine::Engine&) {
         auto text = [](const char* v) {
           auto* o = engine::findByPath(fmt::format("Canvas/LevelCompleteDialog/ShotReport/{}", v));
           return o ? o->getComponent<engine::ui::Text>()->text : "";
         };
         auto* w =
             engine::findObject("Player")->getComponent<engine::fps::WeaponList>()->currentWeapon();
         const int t = int(GameManager::instance->playSeconds());
         hits = w->creatureHits();
         const int shots = w->shotsFired();
         const char* names[5] = {"Time", "Shots", "Hits", "HeadShots", "Accuracy"};
         for (int i = 0; i < 5; ++i) shown[i] = text(names[i]);
         expected[0] = fmt::format("0:{:02}", t);
         expected[1] = std::to_string(shots);
         expected[2] = std::to_string(hits);
         expected[3] = std::to_string(w->headHits());
         expected[4] = fmt::format("{}%", (hits * 100 + shots / 2) / shots);
       }});
  Result r = s.play(R"(
@1s   key down w
@2s   key up w
@2.5s mouse 120 0
@3s   key down "mouse 0"
@1800 key up "mouse 0"
@1800 check dump Canvas/WinMain/KillCounter/KillText "text=5/5"
@2040 check active Canvas/LevelCompleteDialog 1
@2040 check int TotalCoins 100
@2040 press Canvas/LevelCompleteDialog/Next
@2052 expect "Scene \"LevelSelection\" "
@2052 quit
)",
                    {"--level", "1"}, hooks, 40);
  expectOk(r);
  EXPECT_GT(engine::Vec3::distance(start, walked), 2.0f) << "W walks";
  EXPECT_GT(std::fabs(engine::mathf::deltaAngle(yawBefore, yawAfter)), 1.0f) << "the mouse turns";
  EXPECT_EQ(placed, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(shown[i], expected[i]);
  EXPECT_NE(expected[0], "0:00");
  EXPECT_GE(hits, 5) << "each raptor was struck";
}

}  // namespace

namespace {

// Every weapon in the hand is drawn in the lower right of the view, close to the eye: the
// weapon screen centres the same models on its stand, which must not move them in the hand.
TEST(MissionPlay, EveryWeaponInTheHandShowsInTheLowerRightOfTheView) {
  scenario::Session s;
  int checked = 0;
  auto r = s.play(
      "@30 quit\n", {"--level", "1"},
      {{20,
        [&](engine::Engine& e) {
          engine::Object* player = engine::findObject("Player");
          ASSERT_NE(player, nullptr);
          engine::Transform* head = player->transform().find("Head");
          ASSERT_NE(head, nullptr);
          auto* cam = head->object().getComponent<engine::render::Camera>();
          ASSERT_NE(cam, nullptr);
          for (auto* w : e.findAllOfType<engine::fps::Weapon>()) {
            engine::Transform* model = w->object().transform().find("Model");
            ASSERT_NE(model, nullptr) << w->weaponName;
            for (auto* mr :
                 model->object().getComponentsInChildren<engine::render::MeshRenderer>(true)) {
              const engine::Vec3 v = cam->worldToViewportPoint(mr->worldBounds().center);
              SCOPED_TRACE(w->weaponName);
              EXPECT_GT(v.z, 0.05f);  // in front of the eye, within arm's reach
              EXPECT_LT(v.z, 1.0f);
              EXPECT_GT(v.x, 0.45f);
              EXPECT_LT(v.x, 1.05f);
              EXPECT_GT(v.y, -0.1f);
              EXPECT_LT(v.y, 0.5f);
              ++checked;
            }
            // The flash is just past the end of the barrel (the sidearm is the pistol's model).
            int look = 0;
            for (size_t i = 0; i < content::kWeapons.size(); ++i)
              if (w->object().name() == content::kWeapons[i].objectName) look = int(i);
            engine::Object* flash = w->muzzleFlash.get();
            ASSERT_NE(flash, nullptr) << w->weaponName;
            const engine::Vec3 muzzle =
                model->transformPoint(content::weaponMuzzle(look)) - flash->transform().position();
            EXPECT_LT(muzzle.length(), 0.03f) << w->weaponName;
          }
        }}},
      5);
  expectOk(r);
  EXPECT_GT(checked, 0);
}

}  // namespace
