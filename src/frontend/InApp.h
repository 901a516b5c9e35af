// The weapon screen "InApp" (one weapon at a time on a turning display, its name, four power
// bars and price; buy with coins; play), the weapon hand-out at mission start, and the panel
// flow's weapon picker.
//
// Sections: InApp and its records; Rotate_Guns; Unlok_Wepons and the weapon kit it fills;
// PlayerSelection; Gun_Selection and Guns_Specification.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/ui.h"

// ---------------------------------------------------------------------------------------------
// InApp
// ---------------------------------------------------------------------------------------------
struct PowerUI {
  engine::Ref<engine::ui::Text> weaponName;
  engine::Ref<engine::ui::Slider> dmageSlider, fireRateSlider, accuracySlider, stabilitySlider;
};

// One row of the weapon list. The display object's name is also the weapon's ownership key.
struct Weapons {
  std::string name;
  engine::Ref<engine::Object> weaponObject;
  int playerPrice = 0;                                          // [coins]
  float damage = 0, fireRate = 0, accuracy = 0, stability = 0;  // [0..100]
};

class InApp : public engine::Behaviour {
 public:
  PowerUI powerUI;
  std::vector<Weapons> weapons;  // index 0: the starting weapon, always owned
  engine::Ref<engine::ui::Text> txtScore, txtPrice;
  engine::Ref<engine::Object> btnPlay, btnBuy, btnLeft, btnRight;
  engine::Ref<engine::Object> winBuy, winNotEnough;
  std::string nextSceneName = "LevelSelection";
  engine::Ref<engine::Object> inAppMusic;
  engine::TemplateRef SoundClick, ButtonClick, SelectClick, swapClick;
  // The weapon shown; kept across visits for the whole run.
  static inline int selectedIndex = 0;
  // Optional: the texts of the purchase and not-enough-coins windows, filled by Buy.
  engine::Ref<engine::ui::Text> txtBuyQuestion, txtNotEnough;

  void onCreate() override;
  void onStart() override;
  void onUpdate() override;

  void OnLeftArrow();
  void OnRightArrow();
  void Buy();
  void BuyNow();
  void PlayInApp();
  void Home();
  void TimeScaleFun(float v);
  void HideBannerAD();
  void FreeCash();
  void ButtonClickSound();
  void ButtonClickSimpleSound();
  void SelectClickSound();
  void SwapClickSound();

  void InitPlayer();
  void UnlockPlayer(int playerNo);
  void SetPowerValues(int index);

  std::string summary() const override;
  const engine::OperationTable* operations() const override;

  // The purchase window's question for weapon `w`, and the not-enough-coins window's text when
  // `missing` coins are lacking.
  static std::string buyQuestion(const Weapons& w);
  static std::string notEnoughText(int missing);

 private:
  void step(int by);
  std::string key(int index) const;
  bool valid(int index) const { return index >= 0 && size_t(index) < weapons.size(); }
};

// ---------------------------------------------------------------------------------------------
// Rotate_Guns: turns its object about its own vertical axis in game time.
// ---------------------------------------------------------------------------------------------
class Rotate_Guns : public engine::Behaviour {
 public:
  float speed = 0;  // [degrees / s]
  void onUpdate() override;

 private:
  float loggedScale_ = -1;
};

// ---------------------------------------------------------------------------------------------
// Unlok_Wepons: hands the owned weapons and the chosen one to the player's weapon kit when a
// mission starts.
//
// The kit's list has one entry before the weapon screen's weapons: weapon-screen weapon i is
// kit entry i + 1, for the owned weapons and for the chosen one alike.
// ---------------------------------------------------------------------------------------------
namespace frontend {
// What the hand-out needs of the first-person kit. An adapter on the player object implements
// it over the kit's weapon list.
class WeaponKit {
 public:
  virtual ~WeaponKit() = default;
  // The kit's ordered weapon list (display objects; may be empty where the kit has none).
  virtual std::vector<engine::Ref<engine::Object>> weaponObjects() const = 0;
  virtual int weaponCount() const = 0;
  // Marks entry `index` owned (carried into the mission).
  virtual void setOwned(int index) = 0;
  // The entry held when the player spawns.
  virtual void setFirstWeapon(int index) = 0;
};
}  // namespace frontend

class Unlok_Wepons : public engine::Behaviour {
 public:
  std::vector<engine::Ref<engine::Object>> weapons;
  // Finds the kit for a player object. The default looks for a behaviour on the object that
  // implements frontend::WeaponKit.
  static inline std::function<frontend::WeaponKit*(engine::Object&)> findKit;

  void onCreate() override;
};

// ---------------------------------------------------------------------------------------------
// PlayerSelection: the minimal picker panel.
// ---------------------------------------------------------------------------------------------
class PlayerSelection : public engine::Behaviour {
 public:
  engine::Ref<engine::Object> dailPlayerSelection, loading;
  void PressPlayer(int levelNo);
  const engine::OperationTable* operations() const override;
};

// ---------------------------------------------------------------------------------------------
// Gun_Selection: the panel flow's weapon picker, paying from its own coin total "Total_Cash".
// ---------------------------------------------------------------------------------------------
class Guns_Specification : public engine::Behaviour {
 public:
  float bullets = 0;
  float reloadTime = 0;  // [s]
  float damage = 0;
  int price = 0;  // [coins]
  std::string summary() const override;
};

class Gun_Selection : public engine::Behaviour {
 public:
  std::vector<engine::Ref<engine::Object>> guns;
  engine::Ref<engine::ui::Text> bullet, reloadTime, damage, price, total_cash;
  engine::Ref<engine::ui::Button> nextBtn;
  engine::Ref<engine::Object> noCashDialogue;
  int gun_index = 0;
  // Optional: the not-enough-cash dialogue's text, filled with what is missing.
  engine::Ref<engine::ui::Text> noCashText;

  void onStart() override;
  void onUpdate() override;
  void Set_Gun_Spec();
  void UnLock_Gun();
  void Button_Click(const std::string& name);
  void noCashHide();
  void Show_Rewarded_Video() {}
  std::string summary() const override;
  const engine::OperationTable* operations() const override;

 private:
  void showCurrent();
  Guns_Specification* shownGun() const;
};
