// The weapon screen, the weapon hand-out at mission start and the panel flow's weapon picker,
// on the game's own scenes.
#include <gtest/gtest.h>

#include <limits>

#include "content/frontend_tables.h"
#include "frontend/InApp.h"
#include "game.h"
#include "state/GlobalValue.h"

namespace {

using fetest::Session;

// The lookup runs afresh on each call, so after a second load the tests reach the controller of
// the scene now loaded and hold no pointer into the one before.
InApp* shop(Session& g) {
  return g.get<InApp>("Canvas/Controller");
}

// The names of the active weapon objects are joined without a separator, so comparing with a
// single name also proves that exactly one weapon is shown: two active ones would run together and
// none gives an empty string. List entries without an object are skipped.
std::string shownWeapon(Session& g) {
  std::string shown;
  for (const Weapons& w : shop(g)->weapons)
    if (w.weaponObject && w.weaponObject->activeSelf()) shown += w.weaponObject->name();
  return shown;
}

TEST(WeaponScreen, FirstVisitShowsTheFreeWeaponOwnedAndTheOthersForSale) {
  Session g;
  g.load("InApp");
  ASSERT_NE(shop(g), nullptr);
  EXPECT_GE(shop(g)->weapons.size(), 5u);
  EXPECT_EQ(shop(g)->weapons[0].playerPrice, 0);
  EXPECT_EQ(shownWeapon(g), "Gun_Pistol");
  // Ownership is kept under two keys, one by list index and one by object name. Loading the screen
  // alone must write both for the weapon priced 0.
  EXPECT_EQ(g.storedInt("gun0"), 1);
  EXPECT_EQ(g.storedInt("Gun_Pistol"), 1);
  EXPECT_TRUE(g.active("Canvas/Play"));
  EXPECT_FALSE(g.active("Canvas/Buy"));
  EXPECT_EQ(g.text("Canvas/Stats/WeaponName"), "M9 PISTOL");
  // The screen starts at index 0 and each pass presses Right once, so pass i looks at weapon i and
  // its price can be compared with table entry i.
  for (size_t i = 1; i < shop(g)->weapons.size(); ++i) {
    ASSERT_TRUE(g.press("Canvas/Right"));
    EXPECT_FALSE(g.active("Canvas/Play")) << i;
    EXPECT_TRUE(g.active("Canvas/Buy")) << i;
    EXPECT_EQ(g.text("Canvas/Price/Value"), std::to_string(content::kWeapons[i].price));
  }
}

TEST(WeaponScreen, TheRingWrapsBothWaysAndTheShownWeaponIsKeptAcrossVisits) {
  Session g;
  g.load("InApp");
  int last = int(shop(g)->weapons.size()) - 1;
  ASSERT_TRUE(g.press("Canvas/Left"));
  EXPECT_EQ(InApp::selectedIndex, last);
  EXPECT_EQ(shownWeapon(g), content::kWeapons[size_t(last)].objectName);
  ASSERT_TRUE(g.press("Canvas/Right"));
  EXPECT_EQ(InApp::selectedIndex, 0);
  EXPECT_EQ(shownWeapon(g), "Gun_Pistol");
  // Right has just wrapped back to 0, so three presses lead to index 3. selectedIndex is static
  // and outlives the scene, and the second load below must show that same weapon.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(g.press("Canvas/Right"));
  ASSERT_TRUE(g.press("Canvas/Home"));
  EXPECT_EQ(g.scene(), "Menu");
  g.load("InApp");
  EXPECT_EQ(shownWeapon(g), content::kWeapons[3].objectName);
  EXPECT_EQ(g.text("Canvas/Price/Value"), std::to_string(content::kWeapons[3].price));
  EXPECT_EQ(g.text("Canvas/Stats/WeaponName"), content::kWeapons[3].name);
}

TEST(WeaponScreen, BuyingWithExactlyEnoughCoinsLeavesNoneAndOneLessIsRefused) {
  const int price = content::kWeapons[1].price;
  struct Case {
    int coins;
    const char* says;  // the open window's text
  };
  // The price comes from the table, but the texts spell out 200 and what is missing from it, so a
  // new price needs new texts here: 200 - 199 = 1 takes the singular "coin", 200 - 50 = 150 the
  // plural.
  for (Case c :
       {Case{price, "BUY PUMP SHOTGUN\nFOR 200 COINS?"},
        Case{price - 1, "NOT ENOUGH COINS\nYou need 1 more coin. Win missions to earn more."},
        Case{50, "NOT ENOUGH COINS\nYou need 150 more coins. Win missions to earn more."}}) {
    const int coins = c.coins;
    SCOPED_TRACE(coins);
    Session g;
    GlobalValue::TotalScore(coins);
    g.load("InApp");
    ASSERT_TRUE(g.press("Canvas/Right"));
    ASSERT_TRUE(g.press("Canvas/Buy"));
    bool enough = coins >= price;
    EXPECT_EQ(g.active("Canvas/WinBuy"), enough);
    EXPECT_EQ(g.active("Canvas/WinNotEnough"), !enough);
    EXPECT_EQ(g.text(enough ? "Canvas/WinBuy/Window/Text" : "Canvas/WinNotEnough/Window/Text"),
              c.says);
    // A refusal must change neither the ownership nor the balance. The case ends here because the
    // WinBuy window pressed below was not opened.
    if (!enough) {
      EXPECT_EQ(g.storedInt("gun1"), 0);
      EXPECT_EQ(GlobalValue::TotalScore(), coins);
      continue;
    }
    // Buy has only opened the question; this press makes the purchase. It takes 200 from 200,
    // writes both ownership keys and also makes the bought weapon the chosen one, so PlayerIndex
    // becomes 1 without a press on Play.
    ASSERT_TRUE(g.press("Canvas/WinBuy/Window/BuyNow"));
    EXPECT_EQ(GlobalValue::TotalScore(), 0);
    EXPECT_EQ(g.storedInt("gun1"), 1);
    EXPECT_EQ(g.storedInt("Gun_Shotgun"), 1);
    EXPECT_EQ(GlobalValue::PlayerIndex(), 1);
    EXPECT_FALSE(g.active("Canvas/WinBuy"));
    EXPECT_TRUE(g.active("Canvas/Play"));
    EXPECT_FALSE(g.active("Canvas/Buy"));
    EXPECT_EQ(g.text("Canvas/Coins/Value"), "0");
  }
}

TEST(WeaponScreen, PlayStoresTheShownWeaponAndGoesToTheLevelScreen) {
  Session g;
  // Only the key by name is written, and before the load. The screen has to derive gun2 from it,
  // the kind of key the hand-out tests below store to mark a weapon as owned.
  engine::store().setInt("Gun_Rifle", 1);  // owned from an earlier run
  g.load("InApp");
  EXPECT_EQ(g.storedInt("gun2"), 1) << "set-up marks owned weapons by list index";
  ASSERT_TRUE(g.press("Canvas/Right"));
  ASSERT_TRUE(g.press("Canvas/Right"));
  ASSERT_TRUE(g.press("Canvas/Play"));
  EXPECT_EQ(GlobalValue::PlayerIndex(), 2);
  EXPECT_EQ(g.scene(), "LevelSelection");
}

TEST(WeaponScreen, StatsOfZeroAndHundredPutTheBarsAtTheirEnds) {
  Session g;
  g.load("InApp");
  InApp* s = shop(g);
  // The stats are changed after the scene has set itself up, so SetPowerValues is called by hand
  // to carry them to the bars. A stat of 100 already fills a bar, so 150 must give 1 as well.
  s->weapons[0].damage = 0;
  s->weapons[0].fireRate = 100;
  s->weapons[0].accuracy = 150;  // out of range: the bar holds at its end
  s->SetPowerValues(0);
  EXPECT_EQ(s->powerUI.dmageSlider->value(), 0.0f);
  EXPECT_EQ(s->powerUI.fireRateSlider->value(), 1.0f);
  EXPECT_EQ(s->powerUI.accuracySlider->value(), 1.0f);
}

TEST(WeaponScreen, AOneWeaponListHidesBothArrows) {
  Session g;
  // The scene is built in code because the game's own list has at least five weapons. Controller
  // fields not set here keep their defaults, so set-up must also cope without them.
  g.engine().scenes().registerScene("OneWeapon", [] {
    engine::Object* c = engine::createObject("Canvas");
    InApp* s = engine::createObject("Controller", c)->addComponent<InApp>();
    Weapons w;
    w.name = "ONLY";
    w.weaponObject = engine::createObject("Gun_Only");
    s->weapons.push_back(w);
    s->btnLeft = engine::createObject("Left", c);
    s->btnRight = engine::createObject("Right", c);
  });
  g.load("OneWeapon");
  EXPECT_FALSE(g.active("Canvas/Left"));
  EXPECT_FALSE(g.active("Canvas/Right"));
  EXPECT_TRUE(g.active("Gun_Only"));
}

TEST(WeaponScreen, TheDisplayTurnsInGameTimeOnly) {
  Session g;
  g.load("InApp");
  engine::Object* display = g.find("Display");
  ASSERT_NE(display, nullptr);
  float before = display->transform().eulerAngles().y;
  // One second of game time turns the display by 35 degrees. At 60 frames a second one frame is
  // about 0.6 degrees, so the margin of 1 allows for a frame more or less.
  g.run(1);
  float turned = display->transform().eulerAngles().y - before;
  EXPECT_NEAR(turned, 35, 1.0);
  // With the time scale at 0 frames still run but game time stands still, so a turn driven by real
  // time would show up in the second measurement.
  engine::time().setTimeScale(0);
  before = display->transform().eulerAngles().y;
  g.run(1);
  EXPECT_NEAR(display->transform().eulerAngles().y, before, 1e-4);
}

// A weapon kit like the first-person player's: entry 0 is the kit's own (bare hands), the
// weapon screen's weapons follow it.
class FakeKit : public engine::Behaviour, public frontend::WeaponKit {
 public:
  // There is one entry more than the weapon table has, for the bare hands, so screen weapon i is
  // kit entry i + 1.
  std::vector<bool> owned = std::vector<bool>(1 + content::kWeapons.size(), false);
  // The start value of -1 tells "never set" apart from entry 0, the bare hands.
  int first = -1;
  std::vector<engine::Ref<engine::Object>> weaponObjects() const override { return {}; }
  int weaponCount() const override { return int(owned.size()); }
  // The index is not checked here: a caller has to keep it from 0 to weaponCount() - 1.
  void setOwned(int i) override { owned[size_t(i)] = true; }
  void setFirstWeapon(int i) override { first = i; }
};

TEST(WeaponHandOut, OwnedAndChosenWeaponsUseTheSameKitEntries) {
  struct Case {
    std::vector<int> ownedOnScreen;
    int chosen;
    std::vector<int> ownedInKit;
    int first;
    bool warns;
  };
  // Both kit columns are the screen's numbers plus one: weapons 0 and 2 with 2 chosen give entries
  // 1 and 3 with 3 first. The largest int is in the list because adding one to it would overflow,
  // so a stored choice has to be checked before it is shifted.
  const Case cases[] = {
      {{0}, 0, {1}, 1, false},
      {{0, 2}, 2, {1, 3}, 3, false},
      {{0, 1, 4}, 1, {1, 2, 5}, 2, false},
      {{0}, 9, {1}, 1, true},  // a stored choice past the list: weapon 0
      {{0}, -2, {1}, 1, true},
      {{0}, std::numeric_limits<int>::max(), {1}, 1, true},
      {{0}, std::numeric_limits<int>::min(), {1}, 1, true},
      {{0, 1}, 3, {1, 2}, 1, true},  // a choice that was never bought: weapon 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    Session g;
    // Each case has its own capture, opened before the components are added, so a warning from one
    // case cannot satisfy the next.
    engine::LogCapture log;
    for (int i : c.ownedOnScreen) engine::store().setInt("gun" + std::to_string(i), 1);
    GlobalValue::PlayerIndex(c.chosen);
    g.load("Loading");
    engine::Object* player = engine::createObject("Player");
    g.engine().beginBatch();
    FakeKit* kit = player->addComponent<FakeKit>();
    player->addComponent<Unlok_Wepons>();
    g.engine().endBatch();
    // The flags are turned into a list of rising indices, so the expected lists in the table must
    // be in rising order too.
    std::vector<int> owned;
    for (size_t i = 0; i < kit->owned.size(); ++i)
      if (kit->owned[i]) owned.push_back(int(i));
    EXPECT_EQ(owned, c.ownedInKit);
    EXPECT_EQ(kit->first, c.first);
    // This is checked both ways: a valid choice has to stay silent, and a replaced one has to be
    // reported.
    EXPECT_EQ(log.contains("Unlok_Wepons:"), c.warns) << log.text();
  }
}

TEST(WeaponHandOut, APlayerWithoutAKitIsLeftAloneWithAWarning) {
  Session g;
  engine::LogCapture log;
  g.load("Loading");
  // No frame runs before the check, so the warning has to come while the component is being added.
  engine::createObject("Player")->addComponent<Unlok_Wepons>();
  EXPECT_TRUE(log.contains("no weapon kit"));
}

TEST(PanelWeaponPicker, PaysFromItsOwnCashAndRefusesWhatItCannotAfford) {
  Session g;
  // This is one coin short of the price, so the first try to unlock must fail by the smallest
  // margin.
  engine::store().setInt("Total_Cash", content::kWeapons[1].price - 1);
  GlobalValue::TotalScore(100000);  // the other coin total does not count here
  g.load("Gun_Selection");
  auto* picker = g.get<Gun_Selection>("Canvas/Controller");
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(g.text("Canvas/Picker/Stats/PRICE"), "Un Locked");
  EXPECT_TRUE(g.get<engine::ui::Button>("Canvas/Picker/Next")->interactable);
  EXPECT_FALSE(g.active("Canvas/Picker/Unlock")) << "nothing to unlock on an open gun";
  // Left from gun 0 wraps to the last gun. The two presses of Right that follow go over the wrap
  // back to 0 and then on to 1.
  ASSERT_TRUE(g.press("Canvas/Picker/Left"));
  EXPECT_EQ(picker->gun_index, int(content::kWeapons.size()) - 1);
  ASSERT_TRUE(g.press("Canvas/Picker/Right"));
  ASSERT_TRUE(g.press("Canvas/Picker/Right"));
  EXPECT_EQ(picker->gun_index, 1);
  EXPECT_EQ(g.text("Canvas/Picker/Stats/PRICE"), std::to_string(content::kWeapons[1].price));
  EXPECT_EQ(g.text("Canvas/Picker/Stats/RELOAD"), "2.5 Sec");
  // A locked gun blocks Next, so the player cannot go on to the loading screen with it.
  EXPECT_FALSE(g.get<engine::ui::Button>("Canvas/Picker/Next")->interactable);
  EXPECT_TRUE(g.active("Canvas/Picker/Unlock"));

  ASSERT_TRUE(g.press("Canvas/Picker/Unlock"));
  EXPECT_TRUE(g.active("Canvas/NoCash"));
  EXPECT_EQ(g.text("Canvas/NoCash/Window/Text"),
            "NOT ENOUGH COINS\nYou need 1 more coin. Win missions to earn more.");
  EXPECT_EQ(g.storedInt("Total_Cash"), content::kWeapons[1].price - 1);
  EXPECT_EQ(g.storedInt("gun1"), 0);
  ASSERT_TRUE(g.press("Canvas/NoCash/Window/Ok"));
  EXPECT_FALSE(g.active("Canvas/NoCash"));

  // The cash is changed in the store while the picker is open, so the next press has to read it
  // again. With 205 coins and a price of 200, 5 must remain.
  engine::store().setInt("Total_Cash", content::kWeapons[1].price + 5);
  ASSERT_TRUE(g.press("Canvas/Picker/Unlock"));
  EXPECT_EQ(g.storedInt("Total_Cash"), 5);
  EXPECT_EQ(g.storedInt("gun1"), 1);
  EXPECT_EQ(g.text("Canvas/Picker/Stats/PRICE"), "Un Locked");
  EXPECT_TRUE(g.get<engine::ui::Button>("Canvas/Picker/Next")->interactable);
  EXPECT_EQ(g.text("Canvas/Picker/Cash/Value"), "5");
  EXPECT_FALSE(g.active("Canvas/Picker/Unlock"));
  EXPECT_EQ(GlobalValue::TotalScore(), 100000);

  // Next gives the picker's place to the loading panel as the loading screen is asked for.
  EXPECT_FALSE(g.active("Canvas/LoadingPanel"));
  // The button is pressed directly, so the panels can be checked before a frame runs. The scene
  // itself changes only in the frame after.
  g.get<engine::ui::Button>("Canvas/Picker/Next")->press();
  EXPECT_FALSE(g.active("Canvas/Picker"));
  EXPECT_TRUE(g.active("Canvas/LoadingPanel"));
  g.frames(1);
  EXPECT_EQ(g.scene(), "Loading");
}

TEST(PanelWeaponPicker, BackReturnsToThePanelMenu) {
  Session g;
  g.load("Gun_Selection");
  ASSERT_TRUE(g.press("Canvas/Picker/Back"));
  // This is the panel flow's own menu; Home on the weapon screen leads to "Menu" instead.
  EXPECT_EQ(g.scene(), "MainMenu");
}

TEST(PanelPlayerPicker, PressingAPlayerSwapsThePickerForTheLoadingPanel) {
  Session g;
  g.load("Loading");
  engine::Object* picker = engine::createObject("Picker");
  engine::Object* loading = engine::createObject("LoadingPanel");
  // The panel starts hidden so that finding it active later proves PressPlayer switched it on. No
  // frame runs in between, so the swap must happen within the call.
  loading->setActive(false);
  auto* p = engine::createObject("Ctl")->addComponent<PlayerSelection>();
  p->dailPlayerSelection = picker;
  p->loading = loading;
  p->PressPlayer(4);
  EXPECT_FALSE(picker->activeSelf());
  EXPECT_TRUE(loading->activeSelf());
}

}  // namespace
