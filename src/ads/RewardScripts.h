// The small behaviours around the ad manager: the no-video panel, the cross-promotion button and
// the free-coins buttons' shared step.
#pragma once

#include <string>

#include "engine/core/engine.h"

// The panel telling the player that no video can be shown: the free-coins buttons show it when
// no rewarded video is ready.
class No_Video_Available : public engine::Behaviour {
 public:
  engine::Ref<engine::Object> no_Video_Panel;  // the panel (scene object)

  // Shows the panel.
  void show();
  // The panel's close button: hides the panel.
  void cancel();
  const engine::OperationTable* operations() const override;
};

// A cross-promotion button; the game's address is the button's string argument (a scene value).
class OtherGameAdScript : public engine::Behaviour {
 public:
  // Reports the click, then opens the address through the engine's link opener (which refuses
  // anything but http, https and store links).
  void OtherGameAd(const std::string& gameUrl);
  const engine::OperationTable* operations() const override;
};

// The free-coins buttons of the menu, mode, level and weapon screens (their FreeCash operations)
// share this step: it makes sure the ad manager exists, then shows a rewarded video when one is
// ready, and otherwise the screen's no-video panel (so that the button never does nothing). No
// coins are granted.
void FreeCash();

// On a creature of the gameplay scene: once the creature's damage component reads 0 hit points
// or fewer, shows the rifle-reward notice for 3 seconds of game time, once per creature. Writes
// no weapon ownership.
class Give_Reward_Ak47 : public engine::Behaviour {
 public:
  engine::Ref<engine::Object> ak47_Unlock_Txt;  // the notice (scene object)
  bool isReward = false;                        // true once the notice has been shown

  void onStart() override;
  void onUpdate() override;
  // Hides the notice (a delayed call of the behaviour itself).
  void Disable_Txt();
  std::string summary() const override;
  const engine::OperationTable* operations() const override;
};
