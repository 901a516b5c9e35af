#include "engine/kits/fps/weapon.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/core/engine.h"
#include "engine/kits/fps/creature_damage.h"
#include "engine/kits/fps/effects.h"
#include "engine/kits/fps/hitbox.h"
#include "engine/kits/fps/player_vitals.h"
#include "engine/physics/physics.h"

namespace engine::fps {

bool Weapon::fire() {
  if (reloading()) return false;
  const double now = time().time;
  if (now < nextShot_) return false;
  auto* src = getComponent<audio::AudioSource>();
  if (ammo <= 0) {
    playEffect(src, emptyClip);
    nextShot_ = now + 1.0 / std::max(0.01f, fireRate);
    reload();
    return false;
  }
  --ammo;
  ++shots_;
  nextShot_ = now + 1.0 / std::max(0.01f, fireRate);
  playEffect(src, fireClip);
  showShot();

  Object* aimObj = aim ? aim.get() : &object();
  const Vec3 origin = aimObj->transform().position();
  const Quat rot = aimObj->transform().rotation();
  lastHit_.clear();
  bool struck = false, headStruck = false;
  for (int i = 0; i < std::max(1, pellets); ++i) {
    // A direction inside the spread cone about forward.
    Vec2 off = random().insideUnitCircle() * std::tan(spread * mathf::kDeg2Rad);
    Vec3 dir = rot * Vec3{off.x, off.y, 1}.normalized();
    RaycastHit hit;
    const bool rayHit =
        physics::raycast(origin, dir, hit, range, hitMask, physics::QueryTriggers::Ignore);
    Object* o = rayHit ? hit.object() : nullptr;
    // A creature's zone nearer than what the physics ray met takes the shot.
    const Hitbox* box = nullptr;
    float nearest = rayHit ? hit.distance : range;
    for (const Hitbox* h : Hitbox::live()) {
      if (!(hitMask & (1u << h->object().layer()))) continue;
      const float t = h->raycast(origin, dir, nearest);
      if (t >= 0 && t <= nearest) nearest = t, box = h;
    }
    if (box) o = &box->object();
    if (!o) continue;
    lastHit_ = o->name();
    lastZone_ = box ? box->zone : std::string();
    lastHitPoint_ = box ? origin + dir * nearest : hit.point;
    lastHitDir_ = dir;
    if (auto* d = o->getComponentInParent<CreatureDamage>()) {
      Ref<Weapon> self(this);
      if (!struck) ++creatureHits_;
      struck = true;
      if (lastZone_ == "Head" && !headStruck) ++headHits_;
      headStruck = headStruck || lastZone_ == "Head";
      d->applyDamage(damage * (box ? std::max(0.0f, box->damageMultiplier) : 1.0f));
      if (!self) return true;  // the hit's handlers took the weapon away
      lastCreatureHit_ = now;
      playEffect(src, hitClip, 0.7f);
    } else if (auto* v = o->getComponentInParent<PlayerVitals>()) {
      v->takeDamage(damage);
    }
  }
  // The shot that empties the magazine starts the reload at once.
  if (ammo <= 0) reload();
  return true;
}

float Weapon::reloadProgress() const {
  if (reloadLeft_ <= 0) return 0;
  return mathf::clamp01(1 - reloadLeft_ / std::max(0.001f, reloadTime));
}

void Weapon::reload() {
  if (reloading() || ammo >= magazineSize || reserveAmmo <= 0) return;
  reloadLeft_ = std::max(0.001f, reloadTime);
  playEffect(getComponent<audio::AudioSource>(), reloadClip);
}

// The kick and the flash of a shot; onUpdate settles them.
void Weapon::showShot() {
  if (Object* m = model.get(); m && !restKnown_) {
    restPosition_ = m->transform().localPosition();
    restRotation_ = m->transform().localRotation();
    restKnown_ = true;
  }
  recoil_ = 1;
  if (Object* f = muzzleFlash.get()) {
    f->setActive(true);
    // Each flash turned a little differently, so a burst does not look like one still image.
    f->transform().setLocalEulerAngles({0, 0, random().range(0.0f, 360.0f)});
    flashLeft_ = flashTime;
  }
}

void Weapon::onUpdate() {
  const float dt = time().deltaTime;
  if (flashLeft_ > 0 && (flashLeft_ -= dt) <= 0)
    if (Object* f = muzzleFlash.get()) f->setActive(false);
  if (recoil_ > 0) {
    // Settles in about a tenth of a second, quicker for fast-firing guns.
    recoil_ = std::max(0.0f, recoil_ - dt * std::max(8.0f, fireRate * 2));
    if (Object* m = model.get(); m && restKnown_) {
      const float k = recoil_ * recoil_;
      m->transform().setLocalPosition(restPosition_ + Vec3{0, 0, -kick * k});
      m->transform().setLocalRotation(restRotation_ * Quat::euler(-kickPitch * k, 0, 0));
    }
  }
  if (reloadLeft_ <= 0) return;
  reloadLeft_ -= time().deltaTime;
  // The reload in the hand: the weapon dips and rolls towards the player, and comes back up.
  if (Object* m = model.get()) {
    if (!restKnown_) {
      restPosition_ = m->transform().localPosition();
      restRotation_ = m->transform().localRotation();
      restKnown_ = true;
    }
    const float k = std::sin(mathf::kPi * reloadProgress());
    m->transform().setLocalPosition(restPosition_ + Vec3{-0.03f, -0.12f, -0.04f} * k);
    m->transform().setLocalRotation(Quat::euler(18 * k, 0, 35 * k) * restRotation_);
  }
  if (reloadLeft_ > 0) return;
  reloadLeft_ = 0;
  if (Object* m = model.get(); m && restKnown_) {
    m->transform().setLocalPosition(restPosition_);
    m->transform().setLocalRotation(restRotation_);
  }
  int take = std::min(magazineSize - ammo, reserveAmmo);
  ammo += take;
  reserveAmmo -= take;
}

// A weapon put away stops reloading (its rounds stay as they were) and settles at once.
void Weapon::onDisable() {
  reloadLeft_ = 0;
  recoil_ = 0;
  flashLeft_ = 0;
  if (Object* f = muzzleFlash.get()) f->setActive(false);
  if (Object* m = model.get(); m && restKnown_) {
    m->transform().setLocalPosition(restPosition_);
    m->transform().setLocalRotation(restRotation_);
  }
}

std::string Weapon::summary() const {
  return fmt::format("{} owned={} carried={} ammo={}/{}{}", weaponName, owned ? 1 : 0,
                     carried ? 1 : 0, ammo, reserveAmmo, reloading() ? " reloading" : "");
}

const OperationTable* Weapon::operations() const {
  static const auto t = OperationTable::of<Weapon>({
      {"Fire",
       std::function<void(Weapon&, const Value&)>([](Weapon& w, const Value&) { w.fire(); })},
      {"Reload", &Weapon::reload},
  });
  return &t;
}

}  // namespace engine::fps
