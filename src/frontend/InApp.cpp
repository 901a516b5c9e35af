// Sections: InApp; Rotate_Guns; Unlok_Wepons; PlayerSelection; Gun_Selection.
#include "frontend/InApp.h"

#include <fmt/format.h>

#include <algorithm>

#include "ads/AdvixManager.h"
#include "ads/RewardScripts.h"
#include "frontend/Common.h"
#include "state/GlobalValue.h"

// ---------------------------------------------------------------------------------------------
// InApp
// ---------------------------------------------------------------------------------------------
std::string InApp::key(int index) const {
  // The store key for ownership is the display object's name, or the row's own name when no object
  // is set. Renaming the object therefore changes the key, and a weapon already bought reads as
  // not owned.
  const engine::Object* o = weapons[size_t(index)].weaponObject.get();
  return o ? o->name() : weapons[size_t(index)].name;
}

void InApp::onCreate() {
  // A music setting of 0 means on; with another value the music object is switched off.
  frontend::setActive(inAppMusic, GlobalValue::MusicHandler() == 0);
}

void InApp::onStart() {
  HideBannerAD();
  InitPlayer();
}

void InApp::onUpdate() {
  frontend::setText(txtScore, std::to_string(GlobalValue::TotalScore()));
}

void InApp::InitPlayer() {
  if (weapons.empty()) {
    engine::log::warn("InApp: the weapon list is empty");
    return;
  }
  // The list may have changed since the index was kept (another build, a test).
  if (!valid(selectedIndex)) selectedIndex = 0;
  // Hides every display and copies ownership from the weapon's own key to its numbered gun flag.
  // This screen reads the first, while Unlok_Wepons and Gun_Selection read the second, so the two
  // must agree.
  engine::store().batch([&] {
    for (size_t i = 0; i < weapons.size(); ++i) {
      frontend::setActive(weapons[i].weaponObject, false);
      if (engine::store().getInt(key(int(i))) == 1)
        engine::store().setInt(StoreKeys::gun(int(i)), 1);
    }
  });
  // All displays were hidden above, so only the selected one shows now. step depends on that,
  // because it hides just the weapon it leaves.
  frontend::setActive(weapons[size_t(selectedIndex)].weaponObject, true);
  UnlockPlayer(selectedIndex);
  SetPowerValues(selectedIndex);
  // With a single weapon, step would come back to the same index, so neither arrow has a use.
  if (weapons.size() == 1) {
    frontend::setActive(btnLeft, false);
    frontend::setActive(btnRight, false);
  }
  frontend::setText(txtPrice, std::to_string(weapons[size_t(selectedIndex)].playerPrice));
}

void InApp::UnlockPlayer(int playerNo) {
  if (weapons.empty() || !valid(playerNo)) return;
  // Weapon 0 is written as owned under both keys before the test below, so the starting weapon
  // passes it even in a store that holds nothing yet.
  engine::store().batch([&] {
    engine::store().setInt(key(0), 1);
    engine::store().setInt(StoreKeys::gun(0), 1);
  });
  // Only a stored 1 counts as owned. The two buttons are switched as a pair in both branches, so a
  // weapon offers either Play or Buy and never both.
  if (engine::store().getInt(key(playerNo)) != 1) {
    frontend::setActive(btnPlay, false);
    frontend::setActive(btnBuy, true);
    return;
  }
  engine::store().setInt(StoreKeys::gun(playerNo), 1);
  frontend::setActive(btnPlay, true);
  frontend::setActive(btnBuy, false);
}

void InApp::SetPowerValues(int index) {
  if (!valid(index)) return;
  const Weapons& w = weapons[size_t(index)];
  frontend::setText(powerUI.weaponName, w.name);
  // Ratings run from 0 to 100 and the slider gets a fraction: a damage of 75 sets 0.75. A slider
  // that is not assigned is skipped.
  auto set = [](const engine::Ref<engine::ui::Slider>& s, float v) {
    if (auto* slider = s.get()) slider->setValue(v / 100.0f);
  };
  set(powerUI.dmageSlider, w.damage);
  set(powerUI.fireRateSlider, w.fireRate);
  set(powerUI.accuracySlider, w.accuracy);
  set(powerUI.stabilitySlider, w.stability);
}

// Moves the selection by `by` places, wrapping at both ends. selectedIndex must already be in
// range, which InitPlayer sees to when the screen starts.
void InApp::step(int by) {
  if (weapons.empty()) return;
  // TimeScaleFun can leave game time slowed or stopped, and the display turns in game time, so
  // paging puts the scale back to 1.
  engine::time().setTimeScale(1);
  frontend::setActive(weapons[size_t(selectedIndex)].weaponObject, false);
  int n = int(weapons.size());
  // In C++ the remainder of a negative number is negative or zero, hence the added n. With 5
  // weapons, left from 0 gives -1 % 5 = -1, then 4; right from 4 gives 5 % 5 = 0.
  selectedIndex = ((selectedIndex + by) % n + n) % n;
  SetPowerValues(selectedIndex);
  frontend::setActive(weapons[size_t(selectedIndex)].weaponObject, true);
  frontend::setText(txtPrice, std::to_string(weapons[size_t(selectedIndex)].playerPrice));
  // Comes after the index has moved, since it sets Play or Buy for the weapon now shown.
  UnlockPlayer(selectedIndex);
}

void InApp::OnLeftArrow() {
  step(-1);
}
void InApp::OnRightArrow() {
  step(+1);
}

// Only opens a window; no coins move until BuyNow. With a price of 500 and 350 coins the
// not-enough window asks for 150 more.
void InApp::Buy() {
  if (!valid(selectedIndex)) return;
  const Weapons& w = weapons[size_t(selectedIndex)];
  // A total equal to the price is enough.
  bool affordable = GlobalValue::TotalScore() >= w.playerPrice;
  if (affordable)
    frontend::setText(txtBuyQuestion, buyQuestion(w));
  else
    frontend::setText(txtNotEnough, notEnoughText(w.playerPrice - GlobalValue::TotalScore()));
  frontend::setActive(affordable ? winBuy : winNotEnough, true);
  AdvixManager::Instance()->ShowAdvixBanner();
  AdvixManager::Instance()->ShowAdvixRectangle();
  AdvixManager::Instance()->LogEvent("BuyButtonInAppScene");
}

std::string InApp::buyQuestion(const Weapons& w) {
  return fmt::format("BUY {}\nFOR {} {}?", w.name, w.playerPrice,
                     w.playerPrice == 1 ? "COIN" : "COINS");
}

// Static, with no use of the screen's state, because Gun_Selection::UnLock_Gun fills its own
// dialogue with the same text.
std::string InApp::notEnoughText(int missing) {
  return fmt::format("NOT ENOUGH COINS\nYou need {} more {}. Win missions to earn more.", missing,
                     missing == 1 ? "coin" : "coins");
}

void InApp::BuyNow() {
  if (!valid(selectedIndex)) return;
  HideBannerAD();
  // The coins and the weapon change together or not at all.
  engine::store().batch([&] {
    // Adding the negated price takes the coins away. The weapon's key and its gun flag are both
    // set in this batch, since the screen and the mission hand-out each read a different one.
    GlobalValue::AddToTotalScore(-weapons[size_t(selectedIndex)].playerPrice);
    engine::store().setInt(key(selectedIndex), 1);
    // A bought weapon also becomes the chosen one, without waiting for Play.
    GlobalValue::PlayerIndex(selectedIndex);
    engine::store().setInt(StoreKeys::gun(selectedIndex), 1);
  });
  frontend::setText(txtScore, std::to_string(GlobalValue::TotalScore()));
  frontend::setActive(winBuy, false);
  // The key now reads 1, so this swaps the Buy button for Play.
  UnlockPlayer(selectedIndex);
}

void InApp::PlayInApp() {
  AdvixManager::Instance()->ShowInterstitial();
  // Stores the choice before the scene changes; Unlok_Wepons::onCreate reads it back to pick the
  // weapon held first in the mission.
  GlobalValue::PlayerIndex(selectedIndex);
  AdvixManager::Instance()->LogEvent(nextSceneName);
  engine::scenes().load(nextSceneName);
}

void InApp::Home() {
  AdvixManager::Instance()->LogEvent("HomeButtonInAppScene");
  engine::scenes().load("Menu");
}

void InApp::TimeScaleFun(float v) {
  engine::time().setTimeScale(v);
}
void InApp::HideBannerAD() {
  AdvixManager::Instance()->HideAdvixBanner();
}
// The leading :: selects the free function. Without it the method would call itself without end.
void InApp::FreeCash() {
  ::FreeCash();
}
void InApp::ButtonClickSound() {
  frontend::clickSound(SoundClick, transform());
}
void InApp::ButtonClickSimpleSound() {
  frontend::clickSound(ButtonClick, transform());
}
void InApp::SelectClickSound() {
  frontend::clickSound(SelectClick, transform());
}
void InApp::SwapClickSound() {
  frontend::clickSound(swapClick, transform());
}

std::string InApp::summary() const {
  std::string s = "selected=" + std::to_string(selectedIndex);
  // selectedIndex is static and outlives the screen, so it may not fit this weapon list until
  // InitPlayer has run.
  if (valid(selectedIndex)) s += " weapon=\"" + weapons[size_t(selectedIndex)].name + "\"";
  return s;
}

const engine::OperationTable* InApp::operations() const {
  // Built on the first call and then shared by every InApp, so the returned pointer stays good for
  // the whole run.
  static const auto table = engine::OperationTable::of<InApp>({
      {"OnLeftArrow", &InApp::OnLeftArrow},
      {"OnRightArrow", &InApp::OnRightArrow},
      {"Buy", &InApp::Buy},
      {"BuyNow", &InApp::BuyNow},
      {"PlayInApp", &InApp::PlayInApp},
      {"Home", &InApp::Home},
      {"TimeScaleFun", &InApp::TimeScaleFun},
      {"HideBannerAD", &InApp::HideBannerAD},
      {"FreeCash", &InApp::FreeCash},
      {"ButtonClickSound", &InApp::ButtonClickSound},
      {"ButtonClickSimpleSound", &InApp::ButtonClickSimpleSound},
      {"SelectClickSound", &InApp::SelectClickSound},
      {"SwapClickSound", &InApp::SwapClickSound},
  });
  return &table;
}

// ---------------------------------------------------------------------------------------------
// Rotate_Guns
// ---------------------------------------------------------------------------------------------
void Rotate_Guns::onUpdate() {
  // The time scale is reported when it changes rather than every frame (a line a frame would
  // bury the rest of the log).
  float scale = engine::time().timeScale();
  // loggedScale_ starts at -1, so an ordinary scale such as 1 is reported on the first frame.
  if (scale != loggedScale_) {
    engine::log::info("time scale : {}", scale);
    loggedScale_ = scale;
  }
  // Multiplying by the frame time makes the turn independent of the frame rate: at 30 degrees a
  // second, a frame of 0.02 s turns 0.6 degrees.
  transform().rotate(engine::Vec3{0, speed * engine::time().deltaTime, 0}, engine::Space::Self);
}

// ---------------------------------------------------------------------------------------------
// Unlok_Wepons
// ---------------------------------------------------------------------------------------------
void Unlok_Wepons::onCreate() {
  frontend::WeaponKit* kit = nullptr;
  // A finder set in findKit replaces the search altogether: if it returns null, the components are
  // not tried.
  if (findKit) {
    kit = findKit(object());
  } else {
    // Tests each component for the WeaponKit interface and stops at the first that has it.
    for (const auto& c : object().components())
      if ((kit = dynamic_cast<frontend::WeaponKit*>(c.get()))) break;
  }
  if (!kit) {
    engine::log::warn("Unlok_Wepons: no weapon kit on \"{}\"; weapons left as they are",
                      object().name());
    return;
  }
  weapons = kit->weaponObjects();
  // The count includes the kit's leading entry, so a count of 6 means weapons 0 to 4, held in
  // entries 1 to 5.
  int count = kit->weaponCount();
  // Weapon-screen weapon i is kit entry i + 1.
  for (int i = 0; i + 1 < count; ++i)
    if (engine::store().getInt(StoreKeys::gun(i)) == 1) kit->setOwned(i + 1);
  int k = GlobalValue::PlayerIndex();
  // The last valid choice is count - 2. With a count of 6, a stored 4 is accepted and 5 falls back
  // to weapon 0. This test comes first so that the ownership test reads a flag only for a weapon
  // the kit has.
  if (k < 0 || k >= count - 1) {
    engine::log::warn("Unlok_Wepons: \"{}\" is {}, not one of the {} weapons; weapon 0 chosen",
                      StoreKeys::kPlayerIndex, k, std::max(count - 1, 0));
    k = 0;
  } else if (k != 0 && engine::store().getInt(StoreKeys::gun(k)) != 1) {
    // The mission entered directly, with a choice that was never paid for.
    engine::log::warn("Unlok_Wepons: \"{}\" is {}, a weapon that is not owned; weapon 0 chosen",
                      StoreKeys::kPlayerIndex, k);
    k = 0;
  }
  // With fewer than two entries there is no entry k + 1 to hand out.
  if (count < 2) return;
  // Marks the chosen entry as owned even when its flag was not stored, which can be so for weapon
  // 0, the one choice not checked above.
  kit->setOwned(k + 1);
  kit->setFirstWeapon(k + 1);
}

// ---------------------------------------------------------------------------------------------
// PlayerSelection
// ---------------------------------------------------------------------------------------------
void PlayerSelection::PressPlayer(int levelNo) {
  (void)levelNo;
  // Swaps the picker panel for the loading one.
  frontend::setActive(dailPlayerSelection, false);
  frontend::setActive(loading, true);
}

const engine::OperationTable* PlayerSelection::operations() const {
  static const auto table = engine::OperationTable::of<PlayerSelection>({
      {"PressPlayer", &PlayerSelection::PressPlayer},
  });
  return &table;
}

// ---------------------------------------------------------------------------------------------
// Gun_Selection
// ---------------------------------------------------------------------------------------------
std::string Guns_Specification::summary() const {
  return fmt::format("bullets={} reload={} damage={} price={}", bullets, reloadTime, damage, price);
}

// Returns null for an index outside the list, an unset gun or one without a Guns_Specification;
// callers then leave the labels and the store alone.
Guns_Specification* Gun_Selection::shownGun() const {
  if (gun_index < 0 || size_t(gun_index) >= guns.size()) return nullptr;
  engine::Object* o = guns[size_t(gun_index)].get();
  return o ? o->getComponent<Guns_Specification>() : nullptr;
}

void Gun_Selection::showCurrent() {
  // Hides all guns, not just the previous one, so the result doesn't depend on which were active
  // in the scene.
  for (auto& g : guns) frontend::setActive(g, false);
  if (gun_index >= 0 && size_t(gun_index) < guns.size())
    frontend::setActive(guns[size_t(gun_index)], true);
  Set_Gun_Spec();
}

void Gun_Selection::onStart() {
  gun_index = 0;
  showCurrent();
}

void Gun_Selection::onUpdate() {
  // Read from the store each frame, so a purchase shows without a separate refresh.
  frontend::setText(total_cash, std::to_string(engine::store().getInt(StoreKeys::kTotalCash)));
}

void Gun_Selection::Set_Gun_Spec() {
  Guns_Specification* s = shownGun();
  if (!s) return;
  frontend::setText(bullet, fmt::format("{}", s->bullets));
  frontend::setText(reloadTime, fmt::format("{} Sec", s->reloadTime));
  frontend::setText(damage, fmt::format("{}", s->damage));
  // Gun 0 is open without a stored flag; the others need a 1. The flags are the same ones
  // InApp::BuyNow writes, so a weapon bought there is open here at the same index.
  bool open = gun_index == 0 || engine::store().getInt(StoreKeys::gun(gun_index)) == 1;
  frontend::setText(price, open ? "Un Locked" : std::to_string(s->price));
  // Next stays disabled on a locked gun, which keeps the player from going on with it.
  if (auto* b = nextBtn.get()) b->interactable = open;
}

void Gun_Selection::UnLock_Gun() {
  Guns_Specification* s = shownGun();
  if (!s) return;
  // Leaves before any coins are taken, so pressing again on an owned gun costs nothing.
  if (engine::store().getInt(StoreKeys::gun(gun_index)) == 1) return;
  int cash = engine::store().getInt(StoreKeys::kTotalCash);
  // A price equal to the cash goes through. With a price of 300 and 120 in cash, the dialogue asks
  // for 180 more and nothing is stored.
  if (s->price > cash) {
    frontend::setText(noCashText, InApp::notEnoughText(s->price - cash));
    frontend::setActive(noCashDialogue, true);
    return;
  }
  // Payment and flag go in one batch, so that neither is stored without the other.
  engine::store().batch([&] {
    engine::store().setInt(StoreKeys::kTotalCash, cash - s->price);
    engine::store().setInt(StoreKeys::gun(gun_index), 1);
  });
  frontend::setText(price, "Un Locked");
  // Reads the flag just written and so enables the next button.
  Set_Gun_Spec();
}

void Gun_Selection::Button_Click(const std::string& name) {
  int n = int(guns.size());
  if (name == "left" || name == "right") {
    // With no guns, the wrap below would give index -1 for left.
    if (n == 0) return;
    // Wraps at both ends: with 3 guns, left from 0 goes to 2 and right from 2 goes to 0. The <=
    // and >= also bring an index from outside the list back into it.
    gun_index = name == "left" ? (gun_index <= 0 ? n - 1 : gun_index - 1)
                               : (gun_index >= n - 1 ? 0 : gun_index + 1);
    showCurrent();
  } else if (name == "next") {
    AdvixManager::Instance()->ShowInterstitial();
    engine::scenes().load("Loading");
  } else if (name == "back") {
    engine::scenes().load("MainMenu");
  }
}

void Gun_Selection::noCashHide() {
  frontend::setActive(noCashDialogue, false);
}

std::string Gun_Selection::summary() const {
  return "gun_index=" + std::to_string(gun_index);
}

const engine::OperationTable* Gun_Selection::operations() const {
  static const auto table = engine::OperationTable::of<Gun_Selection>({
      {"Button_Click", &Gun_Selection::Button_Click},
      {"UnLock_Gun", &Gun_Selection::UnLock_Gun},
      {"noCashHide", &Gun_Selection::noCashHide},
      {"Show_Rewarded_Video", &Gun_Selection::Show_Rewarded_Video},
  });
  return &table;
}
