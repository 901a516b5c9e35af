#include "engine/kits/fps/weapon_list.h"

#include <fmt/format.h>

#include "engine/core/engine.h"
#include "engine/kits/fps/player_vitals.h"
#include "engine/kits/fps/touch_look_area.h"

namespace engine::fps {

Weapon* WeaponList::currentWeapon() const {
  if (current_ < 0 || current_ >= int(weapons.size())) return nullptr;
  return weapons[size_t(current_)].get();
}

bool WeaponList::select(int i) {
  if (i < 0 || i >= int(weapons.size())) return false;
  Weapon* w = weapons[size_t(i)].get();
  if (!w || !w->carried) return false;
  if (i != current_) aimToggled_ = false;
  current_ = i;
  for (size_t k = 0; k < weapons.size(); ++k)
    if (Weapon* o = weapons[k].get()) {
      o->object().setActive(int(k) == i);
      if (Object* m = o->model.get()) m->setActive(true);
    }
  return true;
}

void WeaponList::nextWeapon() {
  const int n = int(weapons.size());
  for (int step = 1; step <= n; ++step)
    if (select(((current_ < 0 ? 0 : current_) + step) % n)) return;
}

void WeaponList::onStart() {
  // Weapons the player does not own are not carried into the mission.
  for (auto& w : weapons)
    if (w && (!w->owned || (w->replacedBy && w->replacedBy->owned))) w->carried = false;
  if (select(firstWeapon)) return;
  // The first weapon is not at hand: the first one that is, else none shown.
  for (int i = 0; i < int(weapons.size()); ++i)
    if (select(i)) return;
  for (auto& w : weapons)
    if (w) w->object().setActive(false);
  current_ = -1;
}

// Fire1 held, or pressed and let go within this frame (a slow frame, a quick click); a mouse
// press on an on-screen control is for that control, not the gun.
bool WeaponList::trigger(const Input& in) {
  const bool onControl = mouseOnControl();
  for (const auto* keys : {&in.binding("Fire1"), &in.padBinding("Fire1")})
    for (const std::string& key : *keys) {
      if (onControl && key == "mouse 0") continue;
      if (in.getKey(key) || in.getKeyDown(key)) return true;
    }
  return false;
}

void WeaponList::onUpdate() {
  Input& in = input();
  if (in.getButtonDown("NextWeapon") || (switchButton && switchButton->takePress())) nextWeapon();
  Weapon* w = currentWeapon();
  // A mission script took the weapon away: the next one at hand.
  if (w && !w->carried) {
    nextWeapon();
    w = currentWeapon();
    if (w && !w->carried) {
      w->object().setActive(false);
      current_ = -1;
      return;
    }
  }
  const auto* vitals = getComponent<PlayerVitals>();
  const bool alive = !vitals || !vitals->dead();
  updateSights(in, w && w->isActiveAndEnabled() ? w : nullptr, alive);
  if (!w || !w->isActiveAndEnabled() || !alive) return;
  if (in.getButtonDown("Reload") || (reloadButton && reloadButton->takePress())) w->reload();
  if (trigger(in) || (fireButton && fireButton->held())) w->fire();
}

// Raises or lowers the sights, zooms the camera towards them and puts the model away while
// the view is zoomed.
void WeaponList::updateSights(const Input& in, Weapon* w, bool alive) {
  if (aimButton && aimButton->takePress()) aimToggled_ = !aimToggled_;
  const bool scoped = w && w->scopeZoom > 1;
  if (!scoped || w->reloading() || !alive) aimToggled_ = false;
  aiming_ = scoped && alive && !w->reloading() && (in.getButton("Fire2") || aimToggled_);
  const float target = aiming_ ? w->scopeZoom : 1.0f;
  const float dt = time().unscaledDeltaTime;
  // Eases in, and never crawls the last bit.
  zoom_ = mathf::moveTowards(mathf::lerp(zoom_, target, mathf::clamp01(dt * zoomSpeed)), target,
                             dt * 2);
  if (render::Camera* cam = camera.get()) {
    // The view's own field of view is read while not zoomed (the settings may change it) and
    // given back when the zoom ends.
    const bool wasZoomed = baseFov_ > 0;
    if (zoom_ > 1.0f) {
      if (!wasZoomed) baseFov_ = cam->fieldOfView;
      cam->fieldOfView = baseFov_ / zoom_;
    } else if (wasZoomed) {
      cam->fieldOfView = baseFov_;
      baseFov_ = 0;
    }
  }
  if (w && w->scopeZoom > 1)
    if (Object* m = w->model.get()) m->setActive(zoom_ < 1.0f + 0.5f * (w->scopeZoom - 1));
}

void WeaponList::onDisable() {
  aiming_ = aimToggled_ = false;
  zoom_ = 1;
  if (render::Camera* cam = camera.get(); cam && baseFov_ > 0) cam->fieldOfView = baseFov_;
  baseFov_ = 0;
  if (Weapon* w = currentWeapon())
    if (Object* m = w->model.get()) m->setActive(true);
}

std::string WeaponList::summary() const {
  Weapon* w = currentWeapon();
  return fmt::format("current={} weapon={}", current_, w ? w->weaponName : "");
}

const OperationTable* WeaponList::operations() const {
  static const auto t = OperationTable::of<WeaponList>({
      {"NextWeapon", &WeaponList::nextWeapon},
      {"Select", std::function<void(WeaponList&, const Value&)>([](WeaponList& l, const Value& v) {
         int i = 0;
         if (convertValue(v, i)) l.select(i);
       })},
  });
  return &t;
}

}  // namespace engine::fps
