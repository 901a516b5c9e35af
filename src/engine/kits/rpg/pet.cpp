/*
 * Runs a companion's decisions each frame: count down the cooldown, jump to a master too far away,
 * keep or choose a target, then fight it or follow the master. Distances ignore height, and the
 * search centres on the master, or on the pet itself without one. Having a target takes precedence
 * over following.
 */
#include "engine/kits/rpg/pet.h"

#include <fmt/format.h>

#include "engine/core/engine.h"
#include "engine/kits/rpg/stats.h"
#include "engine/kits/rpg/status.h"
#include "engine/physics/character_controller.h"

namespace engine::rpg {

namespace {
Vec3 flat(Vec3 v) {
  return {v.x, 0, v.z};
}
bool alive(Object* o) {
  auto* s = o ? o->getComponent<CharacterStatus>() : nullptr;
  // An object without a CharacterStatus passes as alive; the search asks for the status separately
  // because the strike dereferences it.
  return o && !o->destroyPending() && (!s || !s->dead());
}
}  // namespace

void PetAI::walk(Vec3 to, float dt) {
  Vec3 d = flat(to - transform().position());
  const float len = d.length();
  if (len < 1e-4f) return;
  // Cut off at the goal: with speed 6 and dt 0.1, a goal 0.4 away gives a step of 0.4, not 0.6.
  const Vec3 step = d * (std::min(len, speed * dt) / len);
  if (auto* cc = getComponent<CharacterController>())
    cc->move(step + Vec3{0, -9.8f * dt, 0});
  else
    transform().setPosition(transform().position() + step);
  transform().setRotation(Quat::lookRotation(d.normalized()));
}

void PetAI::onUpdate() {
  const float dt = time().deltaTime;
  if (auto* s = getComponent<CharacterStatus>(); (s && s->dead()) || dt <= 0) return;
  // Stops at exactly 0, which the equality test before a strike relies on.
  cooldown_ = std::max(0.0f, cooldown_ - dt);
  Object* m = master.get();
  if (m && flat(m->transform().position() - transform().position()).length() > teleportDistance) {
    transform().setPosition(m->transform().position() - m->transform().forward() * followDistance);
    target_.reset();
  }
  const Vec3 home = m ? m->transform().position() : transform().position();
  if (!alive(target_.get()) ||
      flat(target_->transform().position() - home).length() > detectRange) {
    target_.reset();
    float best = detectRange;
    for (Object* e : findAllWithTag(kEnemyTag)) {
      const float d = flat(e->transform().position() - home).length();
      // best shrinks with each match, so the nearest enemy wins; on a tie the later one does.
      if (alive(e) && e->getComponent<CharacterStatus>() && d <= best) {
        best = d;
        target_ = Ref<Object>(e);
      }
    }
  }
  if (Object* t = target_.get()) {
    const Vec3 at = t->transform().position();
    if (flat(at - transform().position()).length() > attackRange)
      walk(at, dt);
    else if (cooldown_ == 0) {
      const auto* mine = getComponent<CharacterStatus>();
      // A pet without a status of its own strikes for 5.
      t->getComponent<CharacterStatus>()->OnDamage(mine ? mine->totalStatus().atk : 5);
      cooldown_ = attackDelay;
      ++hits_;
    }
    return;
  }
  if (m && flat(home - transform().position()).length() > followDistance) walk(home, dt);
}

std::string PetAI::summary() const {
  return fmt::format("master={} target={} hits={}", master ? master->name() : "-",
                     target_ ? target_->name() : "-", hits_);
}

}  // namespace engine::rpg
