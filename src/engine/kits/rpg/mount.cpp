/*
 * Seats a rider on a walking object, drives that object from the player's input and sets the rider
 * down again. GetOn parents the rider to the seat and switches its HeroController off, so the hero
 * does not walk on the same input; onUpdate moves the mount through its motor while rider_ is set.
 * GetOff undoes this, and DestroySelf and onDisable both go through it to detach the rider first.
 */
#include "engine/kits/rpg/mount.h"

#include "engine/core/engine.h"
#include "engine/kits/rpg/hero.h"
#include "engine/render/components.h"

namespace engine::rpg {

CharacterMotor& Mount::motor() {
  // Made on first use and then kept, so a factory installed later does not affect this mount.
  if (!motor_) motor_ = makeMotor(0.7f, 1.8f, &object());
  return *motor_;
}

bool Mount::GetOn(Object& r) {
  if (rider_ || &r == &object() || !isActiveAndEnabled()) return false;
  rider_ = &r;
  if (auto* h = r.getComponent<HeroController>()) {
    // Kept so that GetOff can restore the hero's own setting.
    riderHeroWasReading_ = h->readInput;
    h->setEnabled(false);
  }
  Transform* s = seat ? &seat->transform() : &transform();
  r.transform().setParent(s, false);
  r.transform().setLocalPosition(seat ? Vec3{} : Vec3{0, 1.2f, 0});
  r.transform().setLocalRotation(Quat::identity());
  return true;
}

void Mount::GetOff() {
  Object* r = rider_.get();
  // Cleared first, so a repeated call, such as onDisable after DestroySelf, finds no rider and
  // returns.
  rider_.reset();
  if (!r) return;
  r->transform().setParent(nullptr, true);
  Vec3 p = transform().position() + transform().right() * 1.5f;
  float g = 0;
  if (groundHeight(p, g)) p.y = g;
  r->transform().setPosition(p);
  r->transform().setRotation(transform().rotation());
  if (auto* h = r->getComponent<HeroController>()) {
    h->readInput = riderHeroWasReading_;
    h->setEnabled(true);
  }
}

void Mount::DestroySelf() {
  GetOff();
  destroy(&object());
}

void Mount::onDisable() {
  GetOff();
}

void Mount::onUpdate() {
  const float dt = time().deltaTime;
  if (!rider_ || !readInput || dt <= 0) return;
  const Input& in = input();
  Vec2 m{in.getAxis("Horizontal"), in.getAxis("Vertical")};
  // Diagonal input (1, 1) has length 1.41 and is cut to 1, so it is no faster than walking
  // straight.
  if (m.sqrLength() > 1) m = m.normalized();
  Vec3 fwd = transform().forward();
  if (auto* cam = render::Camera::main()) fwd = cam->transform().forward();
  fwd.y = 0;
  // A camera looking straight down has no horizontal heading; world forward stands in.
  fwd = fwd.sqrLength() > 1e-6f ? fwd.normalized() : Vec3::forward();
  const Vec3 dir = fwd * m.y + Vec3::cross(Vec3::up(), fwd) * m.x;
  motor().move(transform(), dir * (speed * dt) + Vec3{0, -0.5f, 0});
  if (dir.sqrLength() > 1e-4f)
    transform().setRotation(
        Quat::rotateTowards(transform().rotation(), Quat::lookRotation(dir), turnSpeed * dt));
}

std::string Mount::summary() const {
  return rider_ ? "ridden" : "free";
}

const OperationTable* Mount::operations() const {
  static const auto table = OperationTable::of<Mount>({
      {"GetOff", &Mount::GetOff},
      {"DestroySelf", &Mount::DestroySelf},
  });
  return &table;
}

}  // namespace engine::rpg
