#include "combat/Projectiles.h"

#include "engine/core/engine.h"
#include "engine/kits/rpg/status.h"

using engine::rpg::BulletStatus;
using engine::rpg::CharacterStatus;

namespace {

void spawnEffect(const engine::TemplateRef& effect, const engine::Transform& at) {
  if (effect) engine::instantiate(effect, at.position(), at.rotation());
}

bool isWall(const engine::Collider& c) {
  return c.object().compareTag(engine::rpg::kWallTag);
}

// Destroys the projectile at the end of the frame; false when it was already spent (a second
// contact in the same step).
bool spend(engine::Behaviour& b, bool& spent) {
  auto* status = b.getComponent<BulletStatus>();
  if (spent || (status && status->spent())) return false;
  spent = true;
  if (status)
    status->spend();
  else
    engine::destroy(&b.object());
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// BulletShotC
// ---------------------------------------------------------------------------------------------
void BulletShotC::onStart() {
  // Scheduled first, so a projectile set up without its bullet status or body still expires.
  engine::destroy(&object(), duration);
  if (auto* status = getComponent<BulletStatus>()) hitEffect = status->hitEffect;
  if (auto* body = getComponent<engine::Rigidbody>()) body->setIsKinematic(true);
}

void BulletShotC::onUpdate() {
  engine::Transform& t = transform();
  t.setPosition(t.position() +
                t.rotation() * relativeDirection * (Speed * engine::time().deltaTime));
}

void BulletShotC::onTriggerEnter(engine::Collider& other) {
  // A second wall touched in the same step finds the projectile spent.
  if (!isWall(other) || !spend(*this, spent_)) return;
  spawnEffect(hitEffect, transform());
  if (auto* status = getComponent<BulletStatus>(); status && status->bombHit.enable)
    status->ExplosionDamage();
}

// ---------------------------------------------------------------------------------------------
// BulletSetParentC
// ---------------------------------------------------------------------------------------------
void BulletSetParentC::onStart() {
  engine::destroy(&object(), duration);
  auto* status = getComponent<BulletStatus>();
  if (status) hitEffect = status->hitEffect;
  if (setRotation) transform().setEulerAngles(rotationSetTo);
  // A shooter destroyed in the frame it fired (or going now) leaves the projectile where it is.
  engine::Object* shooter = status ? status->shooter.get() : nullptr;
  if (!shooter || shooter->destroyPending()) return;
  transform().setParent(&shooter->transform(), true);
  const engine::Vec3 p = transform().position();
  transform().setPosition({p.x, p.y, shooter->transform().position().z});
}

void BulletSetParentC::onTriggerEnter(engine::Collider& other) {
  if (!isWall(other) || penetrate || !spend(*this, spent_)) return;
  spawnEffect(hitEffect, transform());
}

// ---------------------------------------------------------------------------------------------
// BulletChildGetDamageC
// ---------------------------------------------------------------------------------------------
void BulletChildGetDamageC::onStart() {
  auto* own = getComponent<BulletStatus>();
  engine::Object* m = master.get();
  // Without a master (gone by now) the child keeps the values its own status has.
  auto* from = m ? m->getComponent<BulletStatus>() : nullptr;
  if (!own || !from) return;
  own->damage = from->damage;
  own->shooterTag = from->shooterTag;
}

// ---------------------------------------------------------------------------------------------
// Stand-alone behaviours
// ---------------------------------------------------------------------------------------------
void DamageAreaC::onTriggerEnter(engine::Collider& other) {
  if (!other.object().compareTag(engine::rpg::kPlayerTag)) return;
  if (auto* status = other.object().getComponent<CharacterStatus>()) status->OnDamage(damage, 0);
}

void AutoAddForce::onStart() {
  if (!target) target = getComponent<engine::Rigidbody>();
  if (engine::Rigidbody* body = target.get())
    body->addForce(transform().transformDirection(direction) * force, engine::ForceMode::Force);
}

void AutoSetRotation::onStart() {
  transform().setEulerAngles(rotationSet);
}
