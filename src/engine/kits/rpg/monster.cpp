/*
 * Drives a hostile character as a small state machine. Each update first handles death and hits
 * taken, then keeps or looks for a target, and finally attacks or chases depending on the
 * distance. enter() makes the state changes and keeps the nav agent stopped outside Chase. An
 * attack runs as a routine beside the updates, with swinging_ telling them that one is under way.
 */
#include "engine/kits/rpg/monster.h"

#include "engine/core/engine.h"
#include "engine/kits/fps/effects.h"
#include "engine/kits/rpg/bullet.h"
#include "engine/kits/rpg/stats.h"
#include "engine/kits/rpg/status.h"
#include "engine/nav/nav.h"

namespace engine::rpg {

CharacterMotor& MonsterAI::motor() {
  if (!motor_) motor_ = makeMotor(0.5f, 1.5f, &object());
  return *motor_;
}

void MonsterAI::onStart() {
  status_ = getComponent<CharacterStatus>();
  // Starting from the current health keeps the first update from showing a hit.
  if (status_) lastHealth_ = status_->health;
  if (!animation) animation = getComponentInChildren<anim::Animation>();
  play("Idle");
}

void MonsterAI::onDisable() {
  // A swing cut off before its end would leave this set, and no later attack could start.
  swinging_ = false;
  if (auto* agent = getComponent<NavAgent>(); agent && agent->isActiveAndEnabled())
    agent->setIsStopped(true);
}

Object* MonsterAI::findTarget() const {
  const Vec3 p = transform().position();
  Object* best = nullptr;
  float bestD = detectRange;
  auto consider = [&](Object* o) {
    if (!o || o == &object()) return;
    if (auto* s = o->getComponent<CharacterStatus>(); s && s->dead()) return;
    const float d = Vec3::distance(o->transform().position(), p);
    // bestD starts at detectRange, so a candidate exactly at that range still counts, and at equal
    // distances the later one wins. Objects without a status are accepted too.
    if (d <= bestD) bestD = d, best = o;
  };
  for (Object* o : findAllWithTag(kPlayerTag)) consider(o);
  if (targetAllies)
    for (Object* o : findAllWithTag(kAllyTag)) consider(o);
  return best;
}

void MonsterAI::play(const char* s, float fade) {
  if (auto* a = animation.get(); a && a->state(s)) a->crossFade(s, fade);
}

void MonsterAI::enter(State s) {
  // Lets onUpdate() call this every frame without restarting clips.
  if (state_ == s) return;
  state_ = s;
  auto* agent = getComponent<NavAgent>();
  if (agent && agent->isActiveAndEnabled()) agent->setIsStopped(s != State::Chase);
  switch (s) {
    case State::Idle:
      play("Idle");
      break;
    case State::Chase:
      play("Run");
      break;
    case State::Attack:
      break;
    case State::Dead:
      // Drops a swing still waiting for its hit. The routine then never reaches its own reset, so
      // the flag is cleared here.
      stopAllRoutines();
      swinging_ = false;
      play("Die", 0.1f);
      if (agent) agent->setEnabled(false);
      break;
  }
}

void MonsterAI::face(Vec3 point, float dt) {
  Vec3 d = point - transform().position();
  d.y = 0;
  if (d.sqrLength() < 1e-6f) return;
  transform().setRotation(
      Quat::rotateTowards(transform().rotation(), Quat::lookRotation(d), turnSpeed * dt));
}

Routine MonsterAI::swing() {
  swinging_ = true;
  play("Attack", 0.08f);
  co_await waitSeconds(attackCast);
  swinging_ = false;
  // Read after the wait, so the hit goes to whatever the target is now, and to nobody if it was
  // lost during the cast.
  Object* t = target_.get();
  if (!t || (status_ && status_->dead())) co_return;
  // Without a status the attack strength is a fixed 10.
  const int32_t atk = status_ ? status_->totalStatus().atk : 10;
  if (bulletTemplate) {
    const Vec3 at = attackPoint
                        ? attackPoint->transform().position()
                        : transform().position() + Vec3{0, 1, 0} + transform().forward() * 0.8f;
    if (Object* b = instantiate(bulletTemplate, at, transform().rotation()))
      if (auto* bs = b->getComponent<BulletStatus>()) bs->Setting(atk, object().tag(), &object());
    // A bullet is counted when it is fired, whether or not it hits later.
    ++landed_;
  } else if (Vec3::distance(t->transform().position(), transform().position()) <=
             approachDistance + 0.75f) {
    // The range test above allows 0.75 beyond the attack distance, so with the default 2 a target
    // that backed off to 2.7 during the cast is still hit.
    if (auto* s = t->getComponent<CharacterStatus>(); s && hurts(object().tag(), t->tag())) {
      s->OnDamage(atk, 0);
      ++landed_;
    }
  }
}

void MonsterAI::onUpdate() {
  const float dt = time().deltaTime;
  if (state_ == State::Dead) return;
  if (status_ && status_->dead()) {
    enter(State::Dead);
    return;
  }
  // A hit shows.
  if (status_ && status_->health < lastHealth_) {
    hitLeft_ = 0.25f;
    if (!swinging_) play("Hit", 0.05f);
    // A shot from beyond detectRange would otherwise go unanswered. With the defaults the range
    // grows from 18 to 30 and stays there.
    if (state_ == State::Idle) detectRange = std::max(detectRange, loseRange);  // wake up
  }
  // Updated every frame, so each loss shows once and healing raises the mark for the next one.
  if (status_) lastHealth_ = status_->health;
  hitLeft_ = std::max(0.0f, hitLeft_ - dt);
  if (dt <= 0) return;

  Object* t = target_.get();
  if (t) {
    auto* ts = t->getComponent<CharacterStatus>();
    const float d = Vec3::distance(t->transform().position(), transform().position());
    // Losing takes a larger distance than noticing (30 against 18 by default), so a target near
    // the edge of detectRange is not picked up and dropped in turn.
    if ((ts && ts->dead()) || d > loseRange) target_.reset(), t = nullptr;
  }
  if (!t && (t = findTarget())) target_ = t;
  if (!t) {
    enter(State::Idle);
    return;
  }

  const Vec3 tp = t->transform().position();
  const float d = Vec3::distance(tp, transform().position());
  attackTimer_ = std::max(0.0f, attackTimer_ - dt);
  if (d <= approachDistance) {
    enter(State::Attack);
    face(tp, dt);
    if (attackTimer_ <= 0 && !swinging_) {
      // The delay counts from the start of the swing: with a delay of 1 s and a cast of 0.3 s, the
      // next swing begins 0.7 s after the hit. It runs down only while there is a target.
      attackTimer_ = attackDelay;
      startRoutine(swing());
    }
    return;
  }
  if (swinging_) return;  // finish the swing
  const bool wasChasing = state_ == State::Chase;
  enter(State::Chase);
  if (!wasChasing) play("Run");
  auto* agent = getComponent<NavAgent>();
  if (agent && agent->isActiveAndEnabled() && nav::system().ready() && agent->isOnNavMesh()) {
    agent->setSpeed(speed);
    agent->setStoppingDistance(approachDistance * 0.8f);
    repath_ -= dt;
    // The path is requested about four times a second rather than every frame.
    if (repath_ <= 0) {
      repath_ = 0.25f;
      agent->setDestination(tp);
    }
    face(tp, dt);
    return;
  }
  Vec3 step = tp - transform().position();
  step.y = 0;
  // The step ends at 80 percent of the attack distance, well inside it. With the defaults at
  // distance 5 and dt 0.02 it is min(0.08, 3.4) = 0.08.
  step =
      Vec3::clampMagnitude(step, std::min(speed * dt, std::max(d - approachDistance * 0.8f, 0.0f)));
  face(tp, dt);
  // The small downward part brings the body back to the ground when it walks downhill.
  motor().move(transform(), step + Vec3{0, -0.5f, 0});
}

void MonsterAI::Footstep(float volume) {
  // The game's one sound rule for effects (silent while the stored switch says so).
  if (state_ != State::Dead)
    fps::playEffect(getComponent<audio::AudioSource>(), stepClip, mathf::clamp01(volume));
}

const OperationTable* MonsterAI::operations() const {
  static const auto table = OperationTable::of<MonsterAI>({{"Footstep", &MonsterAI::Footstep}});
  return &table;
}

std::string MonsterAI::summary() const {
  // Indexed by the state's value, so the order must match the State enum.
  static const char* names[] = {"Idle", "Chase", "Attack", "Dead"};
  return fmt::format("state={} landed={}", names[int(state_)], landed_);
}

}  // namespace engine::rpg
