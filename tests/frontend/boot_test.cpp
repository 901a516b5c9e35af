// Boot and scene flow, played through the automation script on the game's own scenes: the
// consent panel, the splash, the loading screen and the menu root's rebuild.
#include <gtest/gtest.h>

#include "frontend/Boot.h"
#include "game.h"

namespace {

using fetest::play;
using fetest::TempDir;

// Counts root objects by name, leaving out those already marked for destruction, so a root that is
// being replaced in the current frame is not counted along with its successor.
int rootsNamed(engine::Engine& e, const std::string& name) {
  int n = 0;
  for (engine::Object* r : e.roots())
    if (r->name() == name && !r->destroyPending()) ++n;
  return n;
}

// Two runs share one data folder. The first must stop at the panel, since Splash may not have
// loaded by 1 s, and go on only after Continue, which stores PolicyAgreed as 1. The second finds
// that value in the same folder and is in Splash by frame 2 without a press.
TEST(Boot, AFreshInstallShowsTheConsentPanelAndLaterStartsSkipIt) {
  TempDir dir;
  fetest::RunResult first = play(R"(
@1s   check active Canvas/ConsentPanel 1
@1s   reject "Scene \"Splash\" loaded"
@1.5s press Canvas/ConsentPanel/Continue
@2s   expect "Scene \"Splash\" loaded"
@2s   check int PolicyAgreed 1
@5.6s expect "Scene \"Menu\" loaded"
@6s   quit
)",
                                 dir.path);
  EXPECT_EQ(first.code, 0) << first.err << first.log;

  std::string sceneAtFrame2;
  fetest::RunResult second = play(
      R"(
@2    expect "Scene \"Splash\" loaded"
@2    quit
)",
      dir.path, {}, {}, [&](engine::Engine& e) { sceneAtFrame2 = e.scenes().activeSceneName(); });
  EXPECT_EQ(second.code, 0) << second.err << second.log;
  EXPECT_EQ(sceneAtFrame2, "Splash");
}

TEST(Boot, TheConsentPanelsOtherButtonsOpenThePolicyAndQuit) {
  TempDir dir;
  bool quit = false;
  // Filled by the finish callback after the last frame, because the engine belongs to the run and
  // cannot be asked once play has returned.
  std::vector<std::string> opened;
  fetest::RunResult r = play(R"(
@10   press Canvas/ConsentPanel/Privacy
@20   press Canvas/ConsentPanel/Quit
@100  quit
)",
                             dir.path, {}, {}, [&](engine::Engine& e) {
                               quit = e.app().quitRequested();
                               opened = e.app().openedUrls;
                             });
  EXPECT_EQ(r.code, 0) << r.err << r.log;
  EXPECT_TRUE(quit);
  // Stops the test here when nothing was opened, since the next line indexes the first entry.
  ASSERT_EQ(opened.size(), 1u);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(opened[0].rfind("https://", 0), 0u) << opened[0];
  EXPECT_EQ(r.log.find("Scene \"Splash\" loaded"), std::string::npos) << "quit is not consent";
}

// Starting at Splash leaves the consent panel out, so script time equals splash time. The checks
// at 2.9 s and 3.1 s enclose the three seconds from both sides.
TEST(Boot, TheSplashReachesTheMenuAfterThreeSecondsAt60FramesPerSecond) {
  TempDir dir;
  int fps = 0;
  fetest::RunResult r =
      play(R"(
@2.9s reject "Scene \"Menu\" loaded"
@3.1s expect "Scene \"Menu\" loaded"
@3.2s quit
)",
           dir.path, "Splash", {}, [&](engine::Engine& e) { fps = e.app().targetFrameRate(); });
  EXPECT_EQ(r.code, 0) << r.err << r.log;
  EXPECT_EQ(fps, 60);
}

// A stand-in for the gameplay scene: a mission left while paused (time scale 0).
class PausedMission : public engine::Behaviour {
 public:
  // Static because each load of Main builds a new component, and the count has to run on across
  // them. resetStatics does not touch it, so the test sets it to 0 itself.
  static inline int starts = 0;
  void onStart() override {
    ++starts;
    // Logged before the pause below, so the line shows the time scale the scene was entered with.
    engine::log::info("Mission start {} at time scale {}", starts, engine::time().timeScale());
    engine::time().setTimeScale(0);
  }
  void Replay() { engine::scenes().load("Loading"); }
  const engine::OperationTable* operations() const override {
    // Static because a pointer to the table is returned and must stay valid after the call.
    static const auto table =
        engine::OperationTable::of<PausedMission>({{"Replay", &PausedMission::Replay}});
    return &table;
  }
};

// Mission start 1 pauses the game, and Replay at frame 10 enters Loading at scale 0. At 60 frames
// per second two seconds are 120 frames, so the second start is due soon after frame 130: not yet
// at 125, there by 140. A wait counted in scaled time would never end here.
TEST(Boot, TheLoadingScreenMovesOnAfterTwoSecondsEvenWhenEnteredAtTimeScaleZero) {
  TempDir dir;
  PausedMission::starts = 0;
  float scaleAtEnd = -1;
  auto setup = [](engine::Engine& e) {
    e.scenes().registerScene(
        "Main", [] { engine::createObject("Mission")->addComponent<PausedMission>(); });
  };
  fetest::RunResult r =
      play(R"(
@10   invoke Mission Replay
@11   expect "Scene \"Loading\" loaded"
@11   expect "Event: LoadingScreen"
@125  reject "Mission start 2"
@140  expect "Mission start 2 at time scale 1"
@141  quit
)",
           dir.path, "Main", setup, [&](engine::Engine& e) { scaleAtEnd = e.time().timeScale(); });
  EXPECT_EQ(r.code, 0) << r.err << r.log;
  EXPECT_EQ(PausedMission::starts, 2);
  EXPECT_EQ(scaleAtEnd, 0.0f) << "the stand-in pauses again";
}

TEST(Boot, ReturningToTheMenuLeavesExactlyOneMenuRoot) {
  TempDir dir;
  int roots = -1, loads = 0;
  fetest::RunResult r = play(R"(
@1s   invoke MainParent/Controller Play
@2s   expect "Scene \"InApp\" loaded"
@2s   invoke Canvas/Controller Home
@3s   check active MainParent 1
@3s   quit
)",
                             dir.path, "Menu", {}, [&](engine::Engine& e) {
                               roots = rootsNamed(e, "MainParent");
                               loads = e.scenes().loadCount();
                             });
  EXPECT_EQ(r.code, 0) << r.err << r.log;
  // The three loads are Menu, InApp and Menu again.
  EXPECT_EQ(loads, 3);
  EXPECT_EQ(roots, 1);
}

TEST(Boot, AMenuRootKeptAcrossLoadsIsReplacedByAFreshOne) {
  fetest::Session g;
  g.load("Menu");
  engine::Object* first = g.find("MainParent");
  ASSERT_NE(first, nullptr);
  // An earlier visit's root that a keep-alive behaviour carried over.
  first->addComponent<DontDestroyOnloadC>();
  // A Ref rather than the plain pointer, because it turns false once the object is destroyed and
  // can still be tested then.
  engine::Ref<engine::Object> old(first);
  g.load("InApp");
  ASSERT_TRUE(old) << "kept across the load";
  g.load("Menu");
  g.frames(1);
  EXPECT_FALSE(old);
  EXPECT_EQ(rootsNamed(g.engine(), "MainParent"), 1);
  EXPECT_NE(g.find("MainParent/Controller"), nullptr);
}

TEST(Boot, KeepAliveBehavioursKeepTheirObjectFromTheirOwnStep) {
  fetest::Session g;
  g.load("Loading");
  engine::Object* a = engine::createObject("A");
  a->addComponent<DonotDestroy>();
  engine::Object* b = engine::createObject("B");
  b->addComponent<DontDestroyOnloadC>();
  // Both flags are read before any frame has run: B is already kept when its component is added,
  // while A has to wait for its start step.
  EXPECT_FALSE(a->dontDestroyOnLoad()) << "kept from its start step, not at creation";
  EXPECT_TRUE(b->dontDestroyOnLoad());
  engine::Ref<engine::Object> ra(a), rb(b);
  // Gives A its start step; without this frame the load below would come before A is kept.
  g.frames(1);
  g.load("Menu");
  EXPECT_TRUE(ra);
  EXPECT_TRUE(rb);
}

TEST(Boot, TheOpeningAnimationRestoresTimeAndItsButtonLoadsTheLoadingScreen) {
  fetest::Session g;
  g.load("Menu");
  engine::time().setTimeScale(0);
  auto* anim = engine::createObject("Opening")->addComponent<StartAnimControll>();
  // The time scale is still 0 during this frame, so restoring it must not depend on scaled time
  // passing.
  g.frames(1);
  EXPECT_EQ(engine::time().timeScale(), 1.0f);
  anim->playBtn();
  g.frames(1);
  EXPECT_EQ(g.scene(), "Loading");
}

TEST(Boot, EveryFrontEndScreenFreesTheCursorAMissionLocked) {
  for (const char* scene : {"Consent", "Splash", "Menu", "InApp", "LevelSelection", "Loading",
                            "PanelSplash", "MainMenu", "Gun_Selection"}) {
    SCOPED_TRACE(scene);
    // A new session for each scene, so a cursor freed by one screen cannot make the next one pass.
    fetest::Session g;
    engine::app().cursorLocked = true;
    engine::app().cursorVisible = false;
    g.load(scene);
    EXPECT_FALSE(engine::app().cursorLocked);
    EXPECT_TRUE(engine::app().cursorVisible);
  }
}

TEST(Boot, ThePanelFlowSplashReachesItsMenuAfterOneSecond) {
  fetest::Session g;
  g.load("PanelSplash");
  // 54 frames, after the one that load has run, make 55, just short of the 60 in a second. The 12
  // frames of the next run bring it to 67.
  g.run(0.9f);
  EXPECT_EQ(g.scene(), "PanelSplash");
  g.run(0.2f);
  EXPECT_EQ(g.scene(), "MainMenu");
}

}  // namespace
