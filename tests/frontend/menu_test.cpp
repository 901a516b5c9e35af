// The main menu, the mode items, pop-up panels, the image mover and the panel flow's menu, on
// the game's own scenes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ads/AdvixManager.h"
#include "frontend/Common.h"
#include "frontend/Links.h"
#include "frontend/MainMenu.h"
#include "game.h"
#include "state/GlobalValue.h"

namespace {

using fetest::Session;

// Counts the root objects that carry a OneShotSound. Only roots are walked, so a sound parented
// under another object would not be counted, and one already marked for destruction is left out
// even while it still stands in the root list.
int soundObjects() {
  int n = 0;
  for (engine::Object* r : engine::engineRef().roots())
    if (r->getComponent<frontend::OneShotSound>() && !r->destroyPending()) ++n;
  return n;
}

// The stored number has the opposite sense to the label: 1 means off and 0 means on. Starting from
// 1, the label goes OFF, ON, OFF over two presses while the store goes 1, 0, 1, and the static
// flag is true whenever 1 is stored.
TEST(Menu, SwitchesShowTheStoredSettingAndEachPressFlipsIt) {
  struct Case {
    const char* button;
    const char* key;
    // Set for the music row, which also has a MenuMusic object that must be active exactly while
    // the switch is on. It also picks which static flag is compared.
    bool hasMusicObject;
  };
  for (Case c : {Case{"Music", "MusicHandler", true}, Case{"Sound", "SoundHandler", false}}) {
    SCOPED_TRACE(c.button);
    Session g;
    // Written before the load, because the label is checked straight after it with no press in
    // between.
    engine::store().setInt(c.key, 1);
    g.load("Menu");
    std::string label = std::string("MainParent/") + c.button + "/Text";
    EXPECT_EQ(g.text(label), "OFF");
    if (c.hasMusicObject) {
      EXPECT_FALSE(g.active("MainParent/MenuMusic"));
    }
    ASSERT_TRUE(g.press(std::string("MainParent/") + c.button));
    EXPECT_EQ(g.text(label), "ON");
    EXPECT_EQ(g.storedInt(c.key), 0);
    if (c.hasMusicObject) {
      EXPECT_TRUE(g.active("MainParent/MenuMusic"));
    }
    EXPECT_FALSE(c.hasMusicObject ? Game::MainMenu::toggleMusic : Game::MainMenu::toggleSound);
    ASSERT_TRUE(g.press(std::string("MainParent/") + c.button));
    EXPECT_EQ(g.text(label), "OFF");
    EXPECT_EQ(g.storedInt(c.key), 1);
    EXPECT_TRUE(c.hasMusicObject ? Game::MainMenu::toggleMusic : Game::MainMenu::toggleSound);
  }
}

// Runs once with sound on and once with it off. The four click methods called on menu and modes
// and the one on the panel each make a one-shot object or none, as the setting says; BtnSound
// plays through its own audio source in both rounds.
TEST(Menu, ClickSoundsFollowTheSoundSettingButThePanelMenusButtonSoundDoesNot) {
  for (int soundOff : {0, 1}) {
    SCOPED_TRACE(soundOff);
    Session g;
    engine::store().setInt("SoundHandler", soundOff);
    g.load("Menu");
    auto* menu = g.get<Game::MainMenu>("MainParent/Controller");
    auto* modes = g.get<ModeHandler>("MainParent/Controller");
    ASSERT_TRUE(menu && modes);
    menu->ButtonClickSound();
    menu->ButtonClickSimpleSound();
    menu->SelectClickSound();
    modes->SwapClickSound();
    auto* panel = engine::createObject("Panel")->addComponent<PanelManager>();
    panel->panelType = WindowType::LevelUp;
    // A panel made in code gets no values from a scene, so the menu lends it a clip to play.
    panel->swapClick = menu->SoundClick;
    panel->SwapClickSound();
    // Three clicks from the menu, one from the mode handler and one from the panel make 5 while
    // SoundHandler is 0. With 1 stored, no object may be made at all.
    EXPECT_EQ(soundObjects(), soundOff ? 0 : 5);
    // Half a second is enough for the sounds to go. In the muted round the same wait shows that
    // none turns up late.
    g.run(0.5f);
    EXPECT_EQ(soundObjects(), 0) << "one-shot sounds remove themselves";

    g.load("MainMenu");
    auto* panelMenu = g.get<CanvasMenu>("Canvas");
    ASSERT_TRUE(panelMenu);
    // The store still holds this round's value, so in the second round the source has to play
    // although SoundHandler says off.
    panelMenu->BtnSound();
    EXPECT_TRUE(panelMenu->audioSource->isPlaying());
  }
}

// A single KeyDown with no KeyUp keeps the key held for three frames, and three Exit events are
// logged. The menu thus acts on the held state in each frame, not on the moment of the press.
TEST(Menu, HoldingTheBackKeyKeepsTheExitPanelShownAndNoHidesIt) {
  Session g;
  engine::LogCapture log;
  g.load("Menu");
  EXPECT_FALSE(g.active("MainParent/ExitPanel"));
  engine::input().queue({engine::InputEvent::Kind::KeyDown, "escape"});
  g.frames(3);
  EXPECT_TRUE(g.active("MainParent/ExitPanel"));
  EXPECT_EQ(log.count("Event: Exit"), 3);
  // While the key is held, each frame shows the panel again, so it is let go before No is pressed.
  engine::input().queue({engine::InputEvent::Kind::KeyUp, "escape"});
  g.frames(1);
  ASSERT_TRUE(g.press("MainParent/ExitPanel/Window/No"));
  EXPECT_FALSE(g.active("MainParent/ExitPanel"));
  // The second way to the same panel is the Exit button, and from there Yes asks the application
  // to quit.
  ASSERT_TRUE(g.press("MainParent/Exit"));
  ASSERT_TRUE(g.press("MainParent/ExitPanel/Window/Yes"));
  EXPECT_TRUE(engine::app().quitRequested());
  EXPECT_TRUE(log.contains("Event: YesExit"));
}

// The URL opener and a log sink append to one list, so the position of the entries proves that the
// link is opened before the event is logged.
TEST(Menu, LinksOpenTheirAddressFirstAndReportAfter) {
  struct Case {
    const char* button;
    std::string url;
    const char* event;
  };
  // The expected addresses are read from the settings in use, so a change of link there does not
  // break the test. The Rate row is the exception and is spelled out.
  const frontend::LinkSettings& links = frontend::LinkSettings::current();
  const Case cases[] = {
      {"About", links.developerPage, "Event: AboutUs"},
      {"MoreGames", links.developerPage, "Event: MoreGames"},
      {"Privacy", links.privacyPolicy, "Event: PrivacyPolicy"},
      {"Rate", "market://details?id=com.dinohunt.game", "Event: RateNow"},
      {"OtherGame", links.crossPromotion, "Event: OtherGameAD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    Session g;
    g.load("Menu");
    std::vector<std::string> order;
    // Standing in for the real opener, this only records the address, so no browser or store page
    // is started by the test.
    engine::app().urlOpener = [&](const std::string& u) { order.push_back("open " + u); };
    int sink = engine::log::addSink([&](engine::LogLevel, std::string_view t) {
      // Searching from position 0 makes rfind a prefix test. Other log lines have to be dropped,
      // or the size check below would count them.
      if (t.rfind("Event: ", 0) == 0) order.emplace_back(t);
    });
    ASSERT_TRUE(g.press(std::string("MainParent/") + c.button));
    // The sink holds a reference to order, which lives for one round of the loop only, so it is
    // taken off here.
    engine::log::removeSink(sink);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], "open " + c.url);
    EXPECT_EQ(order[1], c.event);
  }
}

TEST(Menu, PlayShowsTheWeaponScreenAndFreeCoinsGrantNothingButSaySo) {
  Session g;
  engine::LogCapture log;
  // The score is in place before the scene loads, and the coin label must then show the same 70.
  GlobalValue::TotalScore(70);
  g.load("Menu");
  EXPECT_EQ(g.text("MainParent/Coins/Value"), "70");
  EXPECT_FALSE(g.active("MainParent/NoVideo"));
  ASSERT_TRUE(g.press("MainParent/FreeCoins"));
  EXPECT_EQ(GlobalValue::TotalScore(), 70);
  // The press must leave an AdvixManager in being even though the score has not moved.
  EXPECT_NE(AdvixManager::Existing(), nullptr);
  EXPECT_TRUE(g.active("MainParent/NoVideo")) << "the player is told no video comes";
  ASSERT_TRUE(g.press("MainParent/NoVideo/Window/Ok"));
  EXPECT_FALSE(g.active("MainParent/NoVideo"));
  ASSERT_TRUE(g.press("MainParent/Play"));
  EXPECT_EQ(g.scene(), "InApp");
  EXPECT_TRUE(log.contains("Event: InAppScreen"));
}

// The stored index selects which of the two mode items is active. Both 7 and -3 fall back to item
// 0 and log a warning, while an absent key also gives item 0 but silently, since a first run is no
// error.
TEST(Menu, ModeItemsShowTheStoredItemAndFallBackToTheFirst) {
  struct Case {
    int stored;  // -1: nothing stored
    int shown;
    bool warns;
  };
  for (Case c : {Case{-1, 0, false}, Case{1, 1, false}, Case{7, 0, true}, Case{-3, 0, true}}) {
    SCOPED_TRACE(c.stored);
    Session g;
    engine::LogCapture log;
    if (c.stored != -1) engine::store().setInt("ChNo", c.stored);
    g.load("Menu");
    EXPECT_EQ(g.active("MainParent/Modes/Mode0"), c.shown == 0);
    EXPECT_EQ(g.active("MainParent/Modes/Mode1"), c.shown == 1);
    EXPECT_EQ(log.contains("SetModeItems:"), c.warns) << log.text();
  }
  Session g;
  g.load("Menu");
  // The click stores the index it is handed, and CurrentModeIndex reads it back at once without a
  // reload.
  g.get<ModeHandler>("MainParent/Controller")->ModeButtonClick(3);
  EXPECT_EQ(GlobalValue::CurrentModeIndex(), 3);
}

TEST(Menu, APausePanelSlowsTheGameAndGoesForGoodWhenClosed) {
  Session g;
  g.load("Loading");
  // Built as a scene builds it: the editor value is in place before the enable call.
  auto make = [&g](WindowType type) {
    // The batch holds the enable call back until endBatch. Without it the panel could be enabled
    // with its default type, and the time scale set on enabling would not be that of the requested
    // window.
    g.engine().beginBatch();
    engine::Object* o = engine::createObject("Panel");
    o->addComponent<PanelManager>()->panelType = type;
    g.engine().endBatch();
    // A Ref can be tested after its object has gone, which the checks below depend on; a plain
    // pointer would dangle.
    return engine::Ref<engine::Object>(o);
  };
  engine::Ref<engine::Object> pause = make(WindowType::Pause);
  EXPECT_FLOAT_EQ(engine::time().timeScale(), 0.03f);
  pause->getComponent<PanelManager>()->Resume();
  // Destruction is deferred, so a frame has to pass before the Ref can be seen to be empty.
  g.frames(1);
  EXPECT_FLOAT_EQ(engine::time().timeScale(), 1.0f);
  EXPECT_FALSE(pause);

  engine::Ref<engine::Object> levelUp = make(WindowType::LevelUp);
  // Of the two types compared here, only Pause slows time: the level-up panel leaves the scale at
  // 1.
  EXPECT_FLOAT_EQ(engine::time().timeScale(), 1.0f);
  // Disabling is enough to have the panel removed; neither Resume nor another of its methods is
  // called.
  levelUp->setActive(false);
  g.frames(1);
  EXPECT_FALSE(levelUp) << "a disabled panel is removed";

  engine::Ref<engine::Object> fail = make(WindowType::LevelFail);
  fail->getComponent<PanelManager>()->Home();
  g.frames(1);
  EXPECT_EQ(g.scene(), "Menu");
}

// The panel menu marks the run (it lasts through the scenes after it); the main menu clears it.
TEST(Menu, ThePanelMenuMarksTheRunUntilTheMainMenuIsShown) {
  Session g;
  g.load("Loading");
  EXPECT_FALSE(frontend::cameThroughPanelFlow());
  g.load("MainMenu");
  g.load("Gun_Selection");
  g.load("Loading");
  EXPECT_TRUE(frontend::cameThroughPanelFlow());
  g.load("MainMenu");  // a second visit: still one mark
  // The mark is a root object named PanelFlow. Each comparison adds 1 or 0, so a second mark from
  // the second visit would make the sum 2.
  int marks = 0;
  for (engine::Object* root : engine::engineRef().roots()) marks += root->name() == "PanelFlow";
  EXPECT_EQ(marks, 1);
  g.load("Menu");
  EXPECT_FALSE(frontend::cameThroughPanelFlow());
}

// The way from (0, 0) to (30, 40) is 50 units long, so at 1 unit a frame the step is (0.6, 0.8)
// and ten frames give (6, 8). The height grows from 100 by 2 a frame, which gives 120 after the
// same ten frames.
TEST(Menu, TheImageMoverStepsInStraightLinesAndStopsOnTheTarget) {
  Session g;
  g.load("Loading");
  engine::Object* o = engine::createObject("Img", g.find("Canvas"));
  auto* rt = o->addComponent<engine::ui::RectTransform>();
  rt->anchoredPosition = {0, 0};
  rt->sizeDelta = {100, 100};
  auto* m = o->addComponent<MoveImage>();
  m->onMoving = m->onScaling = true;
  // The third component must not count. With it the distance would be about 111 instead of 50, and
  // x would stand near 2.7 after ten frames, not at 6.
  m->destinationPosition = {30, 40, 99};
  m->speed = 60;  // 1 unit a frame at 60 frames per second
  m->size = {100, 160};
  m->scalingSpeed = 120;  // 2 units a frame
  g.frames(10);
  EXPECT_NEAR(rt->anchoredPosition.x, 6, 1e-3);
  EXPECT_NEAR(rt->anchoredPosition.y, 8, 1e-3);
  EXPECT_NEAR(rt->sizeDelta.y, 120, 1e-3);
  // In all 70 frames have passed, more than the 50 the move needs and the 30 the scaling needs.
  // The comparisons are exact because the last step must land on the target rather than pass it or
  // swing around it.
  g.frames(60);
  EXPECT_EQ(rt->anchoredPosition.x, 30.0f);
  EXPECT_EQ(rt->anchoredPosition.y, 40.0f);
  EXPECT_EQ(rt->sizeDelta.y, 160.0f);
}

// Follows the panels through Play, Back, Exit and No. Each step must hide the panel it leaves as
// well as show the next, so both sides are checked.
TEST(Menu, ThePanelMenuSwitchesItsPanelsInPlace) {
  Session g;
  g.load("MainMenu");
  EXPECT_TRUE(g.active("Canvas/MainPanel"));
  EXPECT_FALSE(g.active("Canvas/LevelPanel"));
  ASSERT_TRUE(g.press("Canvas/MainPanel/Play"));
  EXPECT_FALSE(g.active("Canvas/MainPanel"));
  EXPECT_TRUE(g.active("Canvas/LevelPanel"));
  ASSERT_TRUE(g.press("Canvas/LevelPanel/Back"));
  EXPECT_TRUE(g.active("Canvas/MainPanel"));
  ASSERT_TRUE(g.press("Canvas/MainPanel/Exit"));
  EXPECT_TRUE(g.active("Canvas/ExitPanel"));
  EXPECT_FALSE(g.active("Canvas/MainPanel"));
  ASSERT_TRUE(g.press("Canvas/ExitPanel/Window/No"));
  EXPECT_FALSE(g.active("Canvas/ExitPanel"));
  EXPECT_TRUE(g.active("Canvas/MainPanel"));
  ASSERT_TRUE(g.press("Canvas/MainPanel/Exit"));
  ASSERT_TRUE(g.press("Canvas/ExitPanel/Window/Yes"));
  EXPECT_TRUE(engine::app().quitRequested());
}

}  // namespace

namespace {

// Every button of every front-end screen (hidden windows included) does something a player can
// see: it is bound to an operation beyond a click sound, and to none of those that only click or
// only store a value nothing reads.
TEST(Screens, NoButtonLooksLiveAndDoesNothing) {
  // These may stand beside another operation on a button, but a button bound to nothing else
  // fails.
  const std::vector<std::string> clicksOnly{"ButtonClickSound", "ButtonClickSimpleSound",
                                            "SelectClickSound", "SwapClickSound",
                                            "ClickSound",       "BtnSound"};
  // None of these may be bound to any button, whatever else it does. The suffix on RateNow limits
  // the ban to CanvasMenu, because the main menu has a RateNow that does open a link.
  const std::vector<std::string> doNothing{"RateNow@CanvasMenu", "RateLater",
                                           "ModeButtonClick",    "Show_Rewarded_Video",
                                           "TimeScaleHandler",   "TimeScaleFun"};
  for (const char* scene : {"Consent", "Splash", "Menu", "InApp", "LevelSelection", "Loading",
                            "PanelSplash", "MainMenu", "Gun_Selection"}) {
    SCOPED_TRACE(scene);
    Session g;
    g.load(scene);
    for (auto* b : engine::findAllOfType<engine::ui::Button>(true)) {
      SCOPED_TRACE(b->object().name());
      bool acts = false;
      for (const auto& binding : b->onClick.bindings) {
        std::string op = binding.operation;
        engine::Object* target = binding.target.get();
        // A binding holds only an operation name and a target, so the name alone cannot tell the
        // two RateNow methods apart. With no target the plain name is kept.
        if (op == "RateNow" && target && target->getComponent<CanvasMenu>()) op += "@CanvasMenu";
        EXPECT_EQ(std::find(doNothing.begin(), doNothing.end(), op), doNothing.end()) << op;
        // An operation found in neither list counts as acting, so a new one that has no visible
        // effect has to be added to a list above to be caught.
        if (std::find(clicksOnly.begin(), clicksOnly.end(), op) == clicksOnly.end()) acts = true;
      }
      // Listeners added in code carry no operation name to look up, so having one is taken as
      // enough.
      EXPECT_TRUE(acts || b->onClick.listenerCount() > 0) << "a button that only clicks";
    }
  }
}

}  // namespace
