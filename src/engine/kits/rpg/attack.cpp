/*
 * Runs one move at a time for a character. Button presses polled in onUpdate and calls through the
 * operation table end up in Attack or UseSkill, and both go through begin, which makes the checks,
 * takes the mana and starts the perform routine. That routine waits out the cast and recovery
 * times and calls fire for the main hit and each extra one. busy_ is shared by the basic attack
 * and the skills, so a press during a move is dropped, not queued.
 */
#include "engine/kits/rpg/attack.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/kits/rpg/bullet.h"
#include "engine/kits/rpg/status.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"

namespace engine::rpg {

Ref<Object> AttackController::mainCamera;

bool AttackController::Attack() {
  return begin(basicAttack, -1);
}

bool AttackController::UseSkill(int index) {
  if (index < 0 || index >= int(skills.size())) return false;
  return begin(skills[size_t(index)], index);
}

// readyAt_ stays empty until a skill first gets past the early checks in begin, so an index
// without a slot counts as ready.
float AttackController::coolDownLeft(int index) const {
  if (index < 0 || index >= int(readyAt_.size())) return 0;
  return float(std::max(0.0, readyAt_[size_t(index)] - time().time));
}

bool AttackController::begin(const AttackMove& m, int skill) {
  if (busy_ || !m.bullet || !isActiveAndEnabled()) return false;
  auto* status = getComponent<CharacterStatus>();
  if (status && status->dead()) return false;
  if (skill >= 0) {
    // Growing keeps the times already stored, and -1e30 lets a skill that was never used pass the
    // clock test.
    if (readyAt_.size() < skills.size()) readyAt_.resize(skills.size(), -1e30);
    if (time().time < readyAt_[size_t(skill)]) return false;
    // Mana comes after every other check, so a move refused as busy or cooling down costs none. A
    // character without a status pays nothing.
    if (status && !status->UseMana(m.manaCost)) return false;
    // The cooldown counts from the press: begun at 10 s with coolDown 2, the skill is ready at 12
    // s, however long the cast takes.
    readyAt_[size_t(skill)] = time().time + std::max(m.coolDown, 0.0f);
  }
  busy_ = true;
  immobile_ = m.immobile;
  if (auto* a = animator.get(); a && !m.animatorTrigger.empty()) a->setTrigger(m.animatorTrigger);
  if (auto* a = animation.get(); a && !m.animationState.empty())
    a->crossFade(m.animationState, 0.08f);
  if (m.castEffect) instantiate(m.castEffect, transform().position(), transform().rotation());
  startRoutine(perform(m));
  return true;
}

// Takes the move by value because the routine lives on across its waits, while the caller's entry
// in skills may be changed or moved.
Routine AttackController::perform(AttackMove m) {
  if (m.castTime > 0) co_await waitSeconds(m.castTime);
  fire(m);
  for (const AttackMove& extra : m.extraHits) {
    // Each wait starts at the previous hit: a cast time of 0.1 and two extras of 0.2 fire at about
    // 0.1, 0.3 and 0.5 s. An extra's own mana cost, cooldown and recovery are not used.
    if (extra.castTime > 0) co_await waitSeconds(extra.castTime);
    fire(extra);
  }
  if (m.recover > 0) co_await waitSeconds(m.recover);
  busy_ = false;
}

void AttackController::fire(const AttackMove& m) {
  auto* status = getComponent<CharacterStatus>();
  // Checked again for each hit, since the character may die during a wait.
  if (!m.bullet || (status && status->dead())) return;
  Transform& self = transform();
  Vec3 at = attackPoint ? attackPoint->transform().position() : self.position() + Vec3{0, 1, 0};
  const Quat rot = self.rotation();
  if (m.spawn == SpawnAt::AtMouse) {
    if (auto* cam = render::Camera::main()) {
      const render::Ray ray = cam->screenPointToRay(input().mousePosition());
      RaycastHit hit;
      if (physics::raycast(ray.origin, ray.direction, hit, 500, physics::kDefaultRaycastLayers,
                           physics::QueryTriggers::Ignore)) {
        Vec3 flat = hit.point - self.position();
        flat.y = 0;
        // Only the distance along the ground is limited: with mouseRange 30, a point 40 units away
        // is brought in to 30 but keeps the height that was hit. When the ray hits nothing, the
        // attack point stands.
        at = self.position() + Vec3::clampMagnitude(flat, mouseRange);
        at.y = hit.point.y;
      }
    }
  }
  at += rot * m.offset;
  Object* p = instantiate(m.bullet, at, rot);
  if (!p) return;
  ++fired_;
  last_ = p;
  if (auto* b = p->getComponent<BulletStatus>()) {
    // Totals are read as the projectile leaves, so a status change during the cast counts.
    const StatusParam t = status ? status->totalStatus() : StatusParam{};
    b->Setting(m.magic ? t.matk : t.atk, object().tag(), &object());
  }
  if (!m.sendMsg.empty()) object().sendMessage(m.sendMsg);
}

void AttackController::onUpdate() {
  if (!readInput) return;
  const Input& in = input();
  if (in.getButtonDown(attackButton)) Attack();
  for (size_t i = 0; i < skillKeys.size() && i < skills.size(); ++i)
    if (in.getKeyDown(skillKeys[i])) UseSkill(int(i));
}

std::string AttackController::summary() const {
  return fmt::format("busy={} fired={}", busy_ ? 1 : 0, fired_);
}

const OperationTable* AttackController::operations() const {
  static const auto table = OperationTable::of<AttackController>({
      {"Attack", std::function<void(AttackController&, const Value&)>(
                     [](AttackController& a, const Value&) { a.Attack(); })},
      {"UseSkill", std::function<void(AttackController&, const Value&)>(
                       [](AttackController& a, const Value& v) {
                         if (auto* n = std::get_if<int>(&v)) a.UseSkill(*n);
                       })},
  });
  return &table;
}

}  // namespace engine::rpg
