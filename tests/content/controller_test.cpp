// The game played with a controller only, from the consent panel into a mission (menus by the
// d-pad and A, the mission by the sticks and triggers, START and B for the pause), and the
// desktop's other inputs in a mission: the touch controls only for touch, and losing the
// window's focus pausing at once.
#include "scenario.h"

#include "engine/core/platform.h"
#include "engine/kits/fps/fps.h"

namespace {

using scenario::Hook;
using scenario::Result;
using scenario::Session;

// A failed exit code prints the run's output, errors and log together, as the checks inside a
// scenario happen during the run and leave their traces there.
void expectOk(const Result& r) {
  EXPECT_EQ(r.code, 0) << r.out << r.err << "\n--- log ---\n" << r.log;
}

// Looked up on each call, since the journey starts in the consent scene and the mission's player
// comes only later.
engine::Object* player() {
  return engine::findObject("Player");
}

TEST(ControllerJourney, FromTheConsentPanelIntoAMissionWithTheControllerOnly) {
  Session s;
  s.scene = "Consent";
  // What the mission's hooks see: the player's place and heading before and after.
  engine::Vec3 start;
  float yaw0 = 0;
  int shots0 = 0;
  // Reads the player's list without a null check, so callers test player() first, as `player() &&
  // weapon()` does in the first hook.
  auto weapon = [] {
    auto* l = player()->getComponent<engine::fps::WeaponList>();
    return l ? l->currentWeapon() : nullptr;
  };
  // The hooks are timed from here and the script by absolute frames, so the two must move
  // together: the stick pushed at 900 is released at 960 and measured at 962, the turn of 961 to
  // 991 at 995, the trigger of 1000 to 1030 at 1040.
  const int64_t m = 900;  // well into the first mission's play
  std::vector<Hook> hooks = {
      {m,
       [&](engine::Engine&) {
         ASSERT_TRUE(player() && weapon()) << "not in the mission";
         start = player()->transform().position();
         yaw0 = player()->transform().eulerAngles().y;
         shots0 = weapon()->shotsFired();
       }},
      {m + 62,
       [&](engine::Engine&) {
         ASSERT_TRUE(player());
         const engine::Vec3 p = player()->transform().position();
         // Height is dropped from both points, so a slope or a drop does not count as walking.
         EXPECT_GT(engine::Vec3::distance({p.x, 0, p.z}, {start.x, 0, start.z}), 2.0f)
             << "the left stick walks";
       }},
      {m + 95,
       [&](engine::Engine&) {
         ASSERT_TRUE(player());
         // The signed shortest way round, so crossing north does no harm: from 350 to 35 degrees
         // gives 45, where plain subtraction gives -315. A turn past 180 would come out negative.
         const float turned =
             engine::mathf::deltaAngle(yaw0, player()->transform().eulerAngles().y);
         EXPECT_GT(turned, 40.0f) << "the right stick turns the view";
       }},
      {m + 140,
       [&](engine::Engine&) {
         ASSERT_TRUE(weapon());
         EXPECT_GT(weapon()->shotsFired(), shots0) << "the right trigger fires";
       }},
  };
  // Each stick goes back to 0 before the next one moves, so walking, turning and firing are
  // measured apart.
  Result r = s.play(R"(
@30    pad add
@31    pad tap dpdown                # the focus shows (on the privacy button)
@33    pad tap dpdown                # down to ACCEPT AND CONTINUE
@35    pad tap a
@300   expect "Scene \"Menu\" loaded"
@301   pad tap dpdown                # shows the focus, on PLAY
@303   pad tap a
@400   expect "Scene \"InApp\" loaded"
@401   pad tap dpdown
@403   pad tap dpdown
@405   pad tap dpright               # PLAY, bottom right
@407   pad tap a
@500   expect "Scene \"LevelSelection\" loaded"
@501   pad tap dpdown                # the focus shows on level 1's card
@503   pad tap a
@800   expect "Scene \"Main\" loaded"
@900   pad axis lefty 1
@960   pad axis lefty 0
@961   pad axis rightx 1
@991   pad axis rightx 0
@1000  pad axis righttrigger 1
@1030  pad axis righttrigger 0
@1040  check dump Canvas/WinControls "shown=0"
@1050  pad tap start
@1055  check active Canvas/PauseDialog 1
@1100  pad tap b                     # B: the dialog's RESUME
@1105  check active Canvas/PauseDialog 0
@1110  pad remove
@1112  expect "Controller disconnected"
@1115  quit
)",
                    {}, hooks, 60);
  expectOk(r);
}

TEST(DesktopInput, TouchControlsShowOnlyForTouchOrWhenTheSettingsSaySo) {
  {
    Session s;
    Result r = s.play(R"(
@200  check dump Canvas/WinControls "shown=0"
@201  touch 640 300
@203  check dump Canvas/WinControls "shown=1"
@204  mouse 40 0
@206  check dump Canvas/WinControls "shown=0"
@207  quit
)",
                      {"--level", "1"});
    expectOk(r);
  }
  {
    Session s;
    // Set before play starts; the key tap that follows must then leave the controls showing,
    // unlike the mouse movement in the first session.
    s.preset["Settings.TouchControls"] = 1;  // always
    Result r = s.play(R"(
@200  check dump Canvas/WinControls "shown=1"
@201  key tap w
@203  check dump Canvas/WinControls "shown=1"
@204  quit
)",
                      {"--level", "1"});
    expectOk(r);
  }
}

TEST(DesktopInput, LosingTheFocusInPlayPausesAtOnce) {
  Session s;
  // The hook runs after this helper has returned, so it holds `on` by value.
  auto focus = [](int64_t frame, bool on) {
    return Hook{frame, [on](engine::Engine&) { engine::notifyFocus(on); }};
  };
  auto timeScale = [](int64_t frame, float want) {
    return Hook{frame, [want](engine::Engine& e) {
                  EXPECT_FLOAT_EQ(e.time().timeScale(), want) << "frame " << e.time().frameCount;
                }};
  };
  // Focus goes at 201, and by 202 the dialog is up and time stands still. Its return at 205
  // resumes nothing: the scale is still 0 at 250. Only Escape at 260 closes the dialog, and time
  // runs again by 270.
  Result r = s.play(R"(
@200  check active Canvas/PauseDialog 0
@202  check active Canvas/PauseDialog 1
@260  key tap escape
@262  check active Canvas/PauseDialog 0
@300  quit
)",
                    {"--level", "1"},
                    {focus(201, false), timeScale(202, 0), focus(205, true), timeScale(250, 0),
                     timeScale(270, 1)});
  expectOk(r);
}

}  // namespace
