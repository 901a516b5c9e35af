#pragma once

#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/input.h"
#include "engine/kits/fps/touch_button.h"
#include "engine/kits/fps/weapon.h"
#include "engine/render/components.h"

namespace engine::fps {

// WeaponList: the player's weapons in order; the current one is shown, the others hidden.
// Fire1 (or the fire button) fires it, Reload (or the reload button) reloads, NextWeapon / the
// switch button takes the next weapon that is owned and carried. With a scoped weapon, Fire2
// held (the right mouse button) or the aim button (a toggle) raises the sights: `camera`
// zooms in by the weapon's scopeZoom and the weapon's model is put away while the view is
// zoomed; switching weapons, reloading or falling lowers them.
class WeaponList : public Behaviour {
 public:
  std::vector<Ref<Weapon>> weapons;
  int firstWeapon = 0;  // index taken up when the mission starts
  Ref<TouchButton> fireButton, reloadButton, switchButton, aimButton;
  Ref<render::Camera> camera;
  float zoomSpeed = 10;  // how quickly the view follows the sights [1/s]

  // The sights are up / the view's zoom now (1 = none).
  bool aiming() const { return aiming_; }
  float zoom() const { return zoom_; }

  int current() const { return current_; }
  Weapon* currentWeapon() const;
  // Takes up weapon i when it is carried; false otherwise (nothing changes).
  bool select(int i);
  // The next carried weapon after the current one, wrapping.
  void nextWeapon();

  void onStart() override;
  void onUpdate() override;
  void onDisable() override;
  std::string summary() const override;
  const OperationTable* operations() const override;

 private:
  static bool trigger(const Input& in);
  void updateSights(const Input& in, Weapon* w, bool alive);
  int current_ = -1;
  bool aiming_ = false, aimToggled_ = false;
  float zoom_ = 1;
  float baseFov_ = 0;  // the camera's own field of view while zoomed (0: not zoomed)
};

}  // namespace engine::fps
