/*
 * Holds two projectile behaviours that work independently. LastBullet acts when called, directly
 * or through its operation table, and leaves the clone to fly by its own components.
 * DelayBulletMove runs by itself: onStart prepares the body and starts the hang routine, which
 * sets the flag onUpdate waits for and only then schedules the end of life. A wall contact can end
 * it earlier, in either phase.
 */
#include "combat/LastBullet.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/kits/rpg/bullet.h"
#include "engine/kits/rpg/stats.h"

// ---------------------------------------------------------------------------------------------
// LastBullet
// ---------------------------------------------------------------------------------------------
engine::Object* LastBullet::FinalBullet() {
  if (!Bullets) return nullptr;
  engine::render::Camera* cam = NormalCamera.get();
  if (!cam) cam = engine::render::Camera::main();
  if (!cam) {
    engine::log::warn("LastBullet: no camera to fire from");
    return nullptr;
  }
  const engine::Application& app = engine::app();
  const engine::Vec3 centre{float(app.screenWidth() / 2), float(app.screenHeight() / 2), 0};
  const engine::Vec3 from = cam->screenToWorldPoint(centre);
  engine::Object* clone = engine::instantiate(Bullets, from, cam->transform().rotation());
  if (!clone) return nullptr;
  engine::Random& r = engine::random();
  const int r1 = r.range(-Spread, Spread), r2 = r.range(-Spread, Spread),
            r3 = r.range(-Spread, Spread);
  // Offset and the random parts count in thousandths of the forward vector: a part of 20 adds
  // 0.02, about 1.1 degrees when it lies square to a forward of length 1.
  const engine::Vec3 aim =
      cam->transform().forward() +
      engine::Vec3{Offset.x + float(r1), Offset.y + float(r2), float(r3)} * 0.001f;
  clone->transform().setForward(aim);
  engine::destroy(clone, LifeTimeBullet);
  if (MuzzleFX && MuzzlePoint) {
    engine::Transform& at = MuzzlePoint->transform();
    // Parented to the muzzle point, so the flash follows it for its 3 seconds.
    engine::Object* fx = engine::instantiate(MuzzleFX, at.position(), at.rotation(), &at);
    engine::destroy(fx, 3);
  }
  return clone;
}

const engine::OperationTable* LastBullet::operations() const {
  // Built once and shared by all instances. The lambda drops the argument and the returned clone,
  // which the operation has no use for.
  static const auto table = engine::OperationTable::of<LastBullet>({
      {"FinalBullet", std::function<void(LastBullet&, const engine::Value&)>(
                          [](LastBullet& b, const engine::Value&) { b.FinalBullet(); })},
  });
  return &table;
}

// ---------------------------------------------------------------------------------------------
// DelayBulletMove
// ---------------------------------------------------------------------------------------------
void DelayBulletMove::onStart() {
  if (auto* status = getComponent<engine::rpg::BulletStatus>()) hitEffect = status->hitEffect;
  // Kinematic, so that forces and gravity do not add to the movement onUpdate makes.
  if (auto* body = getComponent<engine::Rigidbody>()) body->setIsKinematic(true);
  // Started in any case: without its status or body the projectile still flies and expires.
  startRoutine(hang());
}

engine::Routine DelayBulletMove::hang() {
  co_await engine::waitSeconds(delay);
  moving = true;
  // Scheduled after the wait, so duration counts flight alone: with the defaults the object lasts
  // 1 + 1 = 2 seconds.
  engine::destroy(&object(), duration);
}

void DelayBulletMove::onUpdate() {
  if (!moving) return;
  engine::Transform& t = transform();
  t.setPosition(t.position() +
                t.rotation() * relativeDirection * (speed * engine::time().deltaTime));
}

void DelayBulletMove::onTriggerEnter(engine::Collider& other) {
  if (!other.object().compareTag(engine::rpg::kWallTag) || spent_) return;
  auto* status = getComponent<engine::rpg::BulletStatus>();
  if (status && status->spent()) return;
  // Set before the effect and explosion, so a second wall touched before the object is gone does
  // not repeat them.
  spent_ = true;
  if (hitEffect) engine::instantiate(hitEffect, transform().position(), transform().rotation());
  if (status && status->bombHit.enable) status->ExplosionDamage();
  engine::destroy(&object());
}
