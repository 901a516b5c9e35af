// The level screen on the game's own scene: buttons, locks, scroll bar, a level press, paging,
// reset and back; and the panel flow's level picker.
#include <gtest/gtest.h>

#include "content/frontend_tables.h"
#include "frontend/Common.h"
#include "frontend/LevelButtons.h"
#include "frontend/LevelManager.h"
#include "game.h"
#include "state/GlobalValue.h"
#include "state/LevelFile.h"
#include "state/Preferences.h"

namespace {

using fetest::Session;
using Game::LevelManager;

// Levels are numbered from 1 here, as on the cards, while the level table and the unlock list
// start at 0.
std::string card(int n) {
  return "Canvas/Levels/" + std::to_string(n);
}

// Per level: 'o' open (button on, no lock), 'l' locked (button off, lock shown).
std::string locks(Session& g) {
  // The button and its lock are read separately, so a card on which they disagree gives '!' and a
  // missing button '?', and neither can match an expected row. A missing lock object counts as no
  // lock. enabled() is used because a card that is paged away is inactive, whatever its lock
  // state.
  std::string s;
  for (int n = 1; n <= content::kLevelCount; ++n) {
    auto* b = g.get<engine::ui::Button>(card(n));
    engine::Object* lockObj = g.find(card(n) + "/Lock");
    bool lock = lockObj && lockObj->activeSelf();  // the card itself may be paged away
    if (!b)
      s += '?';
    else if (b->enabled() && !lock)
      s += 'o';
    else if (!b->enabled() && lock)
      s += 'l';
    else
      s += '!';
  }
  return s;
}

// Counts the sounds started so far through the root objects that carry a OneShotSound. Objects
// about to be destroyed are left out.
int soundObjects() {
  int n = 0;
  for (engine::Object* r : engine::engineRef().roots())
    if (r->getComponent<frontend::OneShotSound>() && !r->destroyPending()) ++n;
  return n;
}

// One character per level of the level table: `head`, then `fill` for the rest.
std::string row(const std::string& head, char fill) {
  // For example row("oo", 'l') is two open levels followed by kLevelCount - 2 locked ones. The
  // head must not be longer than the level count, or the unsigned subtraction wraps round.
  return head + std::string(size_t(content::kLevelCount) - head.size(), fill);
}

TEST(LevelScreen, FirstStartOpensOnlyLevelOneAndShowsEveryCardsRewardAndPicture) {
  Session g;
  g.load("LevelSelection");
  EXPECT_EQ(locks(g), row("o", 'l'));
  const auto& data = LevelManager::ins->data;
  // The list is dereferenced below, so the test has to stop here when there is none.
  ASSERT_TRUE(data.unlock);
  std::vector<bool> first(size_t(content::kLevelCount), false);
  first[0] = true;
  EXPECT_EQ(*data.unlock, first);
  for (int n = 1; n <= content::kLevelCount; ++n) {
    EXPECT_EQ(g.text(card(n) + "/LevelNo"), "LEVEL " + std::to_string(n));
    EXPECT_EQ(g.text(card(n) + "/Reward"),
              "REWARD: " + std::to_string(content::kLevels[size_t(n - 1)].reward));
    auto* pic = g.get<engine::ui::Image>(card(n) + "/Picture");
    ASSERT_TRUE(pic && pic->texture);
  }
  EXPECT_FALSE(g.press(card(2))) << "a locked level cannot be pressed";
  EXPECT_EQ(g.scene(), "LevelSelection");
}

TEST(LevelScreen, PressingLevelThreeStoresTheChoiceAndLoadsTheLoadingScreen) {
  Session g;
  g.load("LevelSelection");
  // The list can only be set through the manager, which the first load creates. Saving it and
  // loading the scene again makes the screen build its cards from the file.
  LevelManager::ins->unlock = {true, true, true, false, false, false, false, false, false, false};
  LevelManager::ins->SaveFile();
  g.load("LevelSelection");
  EXPECT_EQ(locks(g), row("ooo", 'l'));
  engine::LogCapture log;
  ASSERT_TRUE(g.press(card(3)));
  // These come on top of the frame that press runs itself.
  g.frames(2);  // loaded in the background
  EXPECT_EQ(GlobalValue::CurrentLevelIndex(), 3);
  EXPECT_EQ(g.storedInt("LevelComplete"), 3);
  EXPECT_EQ(engine::store().getString("CurrentLevelName"), "LEVEL 3");
  EXPECT_TRUE(log.contains("Event: LevelClickIndex:3"));
  EXPECT_EQ(g.scene(), "Loading");
}

TEST(LevelScreen, ACompletedLevelOpensTheNextOnTheNextVisit) {
  Session g;
  g.load("LevelSelection");
  // The press makes level 1 the current level, which Completed relies on to know that level 2 is
  // the one to open.
  ASSERT_TRUE(g.press(card(1)));
  g.frames(2);
  ASSERT_EQ(g.scene(), "Loading");
  // Called while Loading is the active scene, so ins has to stay usable after the level screen is
  // gone.
  LevelManager::ins->Completed();  // what the mission does when it is won
  g.load("LevelSelection");
  EXPECT_EQ(locks(g), row("oo", 'l'));
}

// Each case writes a level file before the screen is first loaded. The stored flags are kept and
// the missing levels are added as locked, but level 1 is opened even when the file says false, as
// {false, false} shows.
TEST(LevelScreen, AShortOrEmptyStoredListIsExtendedWithLockedLevelsAndLevelOneStaysOpen) {
  struct Case {
    std::vector<bool> stored;
    std::string shown;
  };
  const Case cases[] = {
      {{true, true, false}, row("oo", 'l')},
      // A file from the game's first ten levels, all won: the new levels are there, locked.
      {std::vector<bool>(10, true), row("oooooooooo", 'l')},
      {{false, false}, row("o", 'l')},
      {{}, row("o", 'l')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.size());
    Session g;
    state::LevelData record;
    record.unlock = c.stored;
    record.isGameStartedFirstTime = false;
    ASSERT_TRUE(state::LevelFile(g.dataDir()).save(record));
    g.load("LevelSelection");
    EXPECT_EQ(locks(g), c.shown);
    // The manager's own list must be extended too, not just the cards, since it is indexed by
    // level and saved again.
    EXPECT_EQ(LevelManager::ins->unlock.size(), size_t(content::kLevelCount));
  }
}

TEST(LevelScreen, TheScrollBarFollowsTheChosenLevel) {
  struct Case {
    int current;
    // The percentage is a whole-number division, so the expected value must be cut off the same
    // way before it is scaled. With 15 levels, level 5 would give 500 / 15 = 33 and a value of
    // 0.429. The last level gives 100, which makes 1.3 and is held to 1.
    float value;
  };
  // current * 100 / levels (in whole percent) times 0.013, held to 1.
  for (Case c : {Case{0, 0.0f}, Case{5, float(5 * 100 / content::kLevelCount) * 0.013f},
                 Case{content::kLevelCount, 1.0f}}) {
    SCOPED_TRACE(c.current);
    Session g;
    // Set before the load, because the screen places its bar from the current level when it is
    // built.
    GlobalValue::CurrentLevelIndex(c.current);
    g.load("LevelSelection");
    auto* bar = g.get<engine::ui::Scrollbar>("Canvas/ScrollBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_NEAR(bar->value(), c.value, 1e-5);
  }
}

TEST(LevelScreen, TheScrollBarKeepsItsValueOutOfViewWhileTheDotsShowThePlace) {
  Session g;
  GlobalValue::CurrentLevelIndex(5);
  g.load("LevelSelection");
  // Three pages to the right must neither show the bar nor move it: paging and the bar's value are
  // independent of each other.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(g.active("Canvas/ScrollBar"));
    g.press("Canvas/Right");
  }
  // Still where level 5 put it (see TheScrollBarFollowsTheChosenLevel).
  EXPECT_NEAR(g.get<engine::ui::Scrollbar>("Canvas/ScrollBar")->value(),
              float(5 * 100 / content::kLevelCount) * 0.013f, 1e-5);
}

// The screen normally shows one card and hides the bar. The test switches the bar on, connects it
// to the row and shows all the cards, so that the row is wider than the screen and has something
// to slide.
TEST(LevelScreen, ARowWiderThanTheScreenSlidesWithAScrollBar) {
  Session g;
  g.load("LevelSelection");
  auto* bar = g.get<engine::ui::Scrollbar>("Canvas/ScrollBar");
  bar->object().setActive(true);
  g.get<frontend::ScrollRow>("Canvas/Levels")->bar = bar;
  for (int n = 1; n <= content::kLevelCount; ++n) g.find(card(n))->setActive(true);
  // The left edge of a card in screen pixels. It is read anew at each call, because the row moves
  // between frames.
  auto x = [&](int n) { return g.get<engine::ui::RectTransform>(card(n))->screenRect()->x; };
  bar->setValue(0);
  g.frames(1);
  EXPECT_GT(x(1), 0.0f) << "the first card is on screen at the start";
  float start = x(1);
  bar->setValue(1);
  // The row takes up the bar's new value during a frame, so positions are read only after one has
  // run.
  g.frames(1);
  EXPECT_LT(x(1), start);
  auto last = g.get<engine::ui::RectTransform>(card(content::kLevelCount))->screenRect();
  EXPECT_LE(last->x + last->width, float(engine::app().screenWidth()))
      << "the last card is on screen at the end";
  // One step of the wheel moves the bar back from its end, but not the whole way to the start,
  // hence the two bounds below.
  engine::input().queue({engine::InputEvent::Kind::Scroll, {}, {}, {0, 1}});  // wheel up
  g.frames(1);
  EXPECT_LT(bar->value(), 1.0f);
  EXPECT_GT(bar->value(), 0.0f);
}

TEST(LevelScreen, WithMusicOffTheLevelClickIsSilentWhileTheScreensClicksPlay) {
  Session g;
  // The stored settings are inverted: 1 switches the music off, and 0 leaves it on, as the last
  // part of this test shows. The sound setting works the same way, so the 0 below means the clicks
  // are on.
  GlobalValue::MusicHandler(1);
  GlobalValue::SoundHandler(0);
  g.load("LevelSelection");
  EXPECT_FALSE(g.active("Canvas/LevelMusic"));
  // The level card's click follows the music setting, although the sound setting is on.
  g.get<Level>(card(1))->ClickSound();
  EXPECT_EQ(soundObjects(), 0);
  auto* lm = g.get<LevelManager>("Canvas/Controller");
  lm->ButtonClickSound();
  lm->SwapClickSound();
  // No frame runs between the clicks, so the earlier sounds are still there and the counts add up:
  // 0, then 2, then 3.
  EXPECT_EQ(soundObjects(), 2);
  // Changed without a reload, so the card must read the setting at the moment of the click.
  GlobalValue::MusicHandler(0);
  g.get<Level>(card(1))->ClickSound();
  EXPECT_EQ(soundObjects(), 3);
}

// The screen opens on the highest open level; the arrows show one neighbouring card at a time,
// centred between them, and are greyed out at either end; on a 16:9 and a 19.5:9 screen.
TEST(LevelScreen, TheArrowsPageOneCardAtATime) {
  // The steps build on each other within one session: each starts from the card the one before
  // left on screen.
  struct Step {
    const char* press;  // "" = the screen as it opens
    int times;
    std::string shown;  // per level: 1 = the card is shown
    bool left, right;   // the arrows can be pressed
  };
  // Levels 1 to 3 are open, so the screen opens on 3. The cards visited are then 4, 3, 2, 1 and 2,
  // and kLevelCount - 2 further presses lead from 2 to the last. Locked cards can be paged to as
  // well.
  const Step steps[] = {
      {"", 0, row("001", '0'), true, true},
      {"Right", 1, row("0001", '0'), true, true},
      {"Left", 1, row("001", '0'), true, true},
      {"Left", 1, row("01", '0'), true, true},
      {"Left", 1, row("1", '0'), false, true},
      {"Right", 1, row("01", '0'), true, true},
      {"Right", content::kLevelCount - 2, std::string(size_t(content::kLevelCount) - 1, '0') + "1",
       true, false},
  };
  for (int width : {1280, 1560}) {
    SCOPED_TRACE(width);
    Session g;
    engine::app().setScreenSize(width, 720);
    g.load("LevelSelection");
    LevelManager::ins->unlock = {true, true, true, false, false, false, false, false, false, false};
    LevelManager::ins->SaveFile();
    g.load("LevelSelection");
    auto shown = [&] {
      std::string s;
      for (int n = 1; n <= content::kLevelCount; ++n) s += g.active(card(n)) ? '1' : '0';
      return s;
    };
    // The same conditions as in Session::press, but without pressing, so the page stays where it
    // is.
    auto pressable = [&](const std::string& path) {
      auto* b = g.get<engine::ui::Button>(path);
      return b && b->isActiveAndEnabled() && b->interactable;
    };
    auto screenRect = [&](const std::string& path) {
      return *g.get<engine::ui::RectTransform>(path)->screenRect();
    };
    for (const Step& s : steps) {
      SCOPED_TRACE(std::string("after ") + s.press);
      // A greyed arrow makes press return false, so a page limit reached too early ends the test
      // here.
      for (int i = 0; i < s.times; ++i) ASSERT_TRUE(g.press(std::string("Canvas/") + s.press));
      g.frames(1);
      EXPECT_EQ(shown(), s.shown);
      EXPECT_EQ(pressable("Canvas/Left"), s.left);
      EXPECT_EQ(pressable("Canvas/Right"), s.right);
      // The position of the '1' counts from 0 and the cards from 1: "001" has it at 2, which is
      // card 3.
      auto r = screenRect(card(int(s.shown.find('1')) + 1));
      EXPECT_NEAR(r.x + r.width / 2, float(width) / 2, 1.0f) << "the card is centred";
      auto left = screenRect("Canvas/Left"), right = screenRect("Canvas/Right");
      EXPECT_GT(r.x, left.x + left.width) << "the card clears the arrows";
      EXPECT_LT(r.x + r.width, right.x);
      auto dots = screenRect("Canvas/Dots");
      // Screen y grows downwards, so a larger y is lower: the order is card, dots, then the Back
      // button.
      EXPECT_GT(dots.y, r.y + r.height) << "the dots sit under the card";
      EXPECT_LT(dots.y + dots.height, screenRect("Canvas/Back").y);
      for (const char* arrow : {"Canvas/Left", "Canvas/Right"}) {
        auto a = screenRect(arrow);
        if (!pressable(arrow)) continue;
        // The hit test at the arrow's centre must return the arrow's own button. Any control lying
        // over it would be returned instead and would take the press.
        EXPECT_EQ(engine::ui::system()->hitTest({a.x + a.width / 2, a.y + a.height / 2}),
                  g.get<engine::ui::Button>(arrow))
            << arrow << " is covered";
      }
    }
    ASSERT_TRUE(g.press("Canvas/Left"));
    EXPECT_FALSE(g.press(card(9))) << "a locked card paged to cannot be played";
  }
}

TEST(LevelScreen, PagingPastEitherEndChangesNoButton) {
  Session g;
  g.load("LevelSelection");
  // The handlers are called directly, because press refuses a greyed arrow and could not go past
  // the end.
  auto* lm = g.get<LevelManager>("Canvas/Controller");
  auto shown = [&] {
    std::string s;
    for (int n = 1; n <= content::kLevelCount; ++n) s += g.active(card(n)) ? '1' : '0';
    return s;
  };
  EXPECT_EQ(LevelManager::curLevel, 1);
  EXPECT_EQ(shown(), row("1", '0'));
  lm->OnLeftLevelBtn();  // at the first level
  EXPECT_EQ(shown(), row("1", '0'));
  // The counter does go below the first level here, although the cards stay as they are. The next
  // step to the right has to make up for that, or it would need two presses to reach level 2.
  EXPECT_EQ(LevelManager::curLevel, 0);
  lm->OnRightLevelBtn();  // raised back to 1, then one page on
  EXPECT_EQ(shown(), row("01", '0'));
  EXPECT_EQ(LevelManager::curLevel, 2);
  // Only the counter is moved, not the page, so card 2 is still shown. The comparison is therefore
  // with the cards before the call and not with the last card.
  LevelManager::curLevel = content::kLevelCount;
  std::string before = shown();
  lm->OnRightLevelBtn();  // at the last level
  EXPECT_EQ(shown(), before);
}

TEST(LevelScreen, ResetLeavesOnlyLevelOneOpenAfterTheReload) {
  Session g;
  g.load("LevelSelection");
  // Everything is opened first, so that the locks seen after the reset can only come from the
  // reset.
  LevelManager::ins->unlock = std::vector<bool>(size_t(content::kLevelCount), true);
  LevelManager::ins->SaveFile();
  g.load("LevelSelection");
  EXPECT_EQ(locks(g), row("", 'o'));
  ASSERT_TRUE(g.press("Canvas/ResetProgress"));
  EXPECT_TRUE(g.active("Canvas/ResetConfirm"));
  ASSERT_TRUE(g.press("Canvas/ResetConfirm/Window/Yes"));
  // Lets the reload that follows the confirmation finish before the cards are read.
  g.frames(1);
  EXPECT_EQ(locks(g), row("o", 'l'));
  EXPECT_EQ(g.storedInt("LevelComplete"), 1);
  EXPECT_EQ(g.storedInt("AllLevelsUnlocked"), 0);
}

TEST(LevelScreen, BackReturnsToTheWeaponScreen) {
  Session g;
  engine::LogCapture log;
  g.load("LevelSelection");
  ASSERT_TRUE(g.press("Canvas/Back"));
  EXPECT_EQ(g.scene(), "InApp");
  EXPECT_TRUE(log.contains("Event: BackButtonLevelScene"));
}

// The stored number is the highest open button counted from 0: 2 opens buttons 1 to 3, and 0 opens
// the first only. The expected strings have ten letters, so they also hold the number of buttons
// at ten.
TEST(PanelLevelPicker, OpensTheButtonsUpToTheStoredUnlockLevel) {
  struct Case {
    int stored;
    std::string open;  // per button: 'o' open, 'l' locked
  };
  for (const Case& c : {Case{2, "ooolllllll"}, Case{0, "olllllllll"}}) {
    SCOPED_TRACE(c.stored);
    Session g;
    Preferences::Instance().UnlockLevel(c.stored);
    g.load("MainMenu");
    ASSERT_TRUE(g.press("Canvas/MainPanel/Play"));
    std::string s;
    for (int n = 1; n <= content::kPanelLevelCount; ++n) {
      std::string path = "Canvas/LevelPanel/" + std::to_string(n);
      auto* b = g.get<engine::ui::Button>(path);
      bool lock = g.find(path + "/_lock")->activeSelf();
      // As on the level screen, a button and a lock that disagree give '!', which matches neither
      // case.
      s += b->interactable && !lock ? 'o' : !b->interactable && lock ? 'l' : '!';
    }
    EXPECT_EQ(s, c.open);
  }
}

TEST(PanelLevelPicker, PressingALevelStoresItAndOpensTheWeaponPicker) {
  Session g;
  // Opens buttons 1 to 4, so button 3 can be pressed. The level stored by the press is the
  // button's own number, counted from 1, unlike the unlock level.
  Preferences::Instance().UnlockLevel(3);
  g.load("MainMenu");
  ASSERT_TRUE(g.press("Canvas/MainPanel/Play"));
  ASSERT_TRUE(g.press("Canvas/LevelPanel/3"));
  EXPECT_EQ(Preferences::Instance().Level(), 3);
  EXPECT_EQ(g.scene(), "Gun_Selection");
}

}  // namespace
