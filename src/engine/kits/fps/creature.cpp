/*
 * Runs a creature's fight with the player as a state machine. Each update checks for death and
 * stand-down, then new hits, then the target, and finally chooses between idling, chasing and
 * attacking by horizontal distance. State changes go through enter(), which resets timers and
 * starts the matching clip, except for the roar before a first charge, which sets the state
 * itself. Damage is kept by CreatureDamage and noticed here through its hit count. Nothing here
 * leaves the Dead state.
 */
#include "engine/kits/fps/creature.h"

#include <fmt/format.h>

#include "engine/anim/animation.h"
#include "engine/core/engine.h"
#include "engine/kits/fps/creature_damage.h"
#include "engine/kits/fps/effects.h"
#include "engine/kits/fps/hitbox.h"
#include "engine/physics/physics.h"

namespace engine::fps {

CreatureMover& Creature::mover() {
  if (!mover_) mover_ = makeMover();
  return *mover_;
}

const char* Creature::stateName() const {
  switch (state_) {
    case State::Idle:
      return "Idle";
    case State::Chase:
      return "Chase";
    case State::Attack:
      return "Attack";
    case State::Dead:
      return "Dead";
  }
  return "";
}

const char* Creature::clipOf(State s) const {
  auto* a = getComponent<anim::Animation>();
  switch (s) {
    case State::Idle:
      return "Idle";
    case State::Chase:
      // "Run" is preferred where the model has it; otherwise the clip is "Move".
      return a && a->state("Run") ? "Run" : "Move";
    case State::Attack:
      return "Attack";
    case State::Dead:
      return "Die";
  }
  return "Idle";
}

void Creature::playAnim(const char* name, float fade) {
  auto* a = getComponent<anim::Animation>();
  if (a && a->state(name)) a->crossFade(name, fade);
}

void Creature::enter(State s) {
  // Lets onUpdate ask for the same state every frame without restarting its clip.
  if (s == state_) return;
  state_ = s;
  // Cancels the pending return from a hit clip, which would otherwise restart the new state's clip
  // partway through.
  hitLeft_ = 0;
  if (s != State::Chase) roarLeft_ = 0;
  playAnim(clipOf(s));
  switch (s) {
    case State::Idle:
      mover().stop(transform());
      warned_ = false;
      break;
    case State::Chase:
      break;
    case State::Attack:
      mover().stop(transform());
      break;
    case State::Dead:
      mover().stop(transform());
      // The body no longer blocks shots or sets off zones; it lies where it fell.
      for (auto* c : object().getComponentsInChildren<Collider>()) c->setEnabled(false);
      for (auto* h : object().getComponentsInChildren<Hitbox>()) h->setEnabled(false);
      break;
  }
}

void Creature::footstep(float volume) {
  if (state_ == State::Dead) return;
  playEffect(getComponent<audio::AudioSource>(), stepClip, mathf::clamp01(volume));
}

// A hit it survives: the "Hit" clip for a moment, then back to what it was doing; from then
// on it is wounded (and hunts the player wherever they are).
CreatureDamage* Creature::damage() {
  CreatureDamage* d = damage_.get();
  if (!d) damage_ = d = getComponent<CreatureDamage>();
  return d;
}

void Creature::reactToHits() {
  auto* dmg = damage();
  // Compares counts, so several hits between two updates cause one reaction.
  if (!dmg || dmg->hitsTaken() == hitsSeen_) return;
  hitsSeen_ = dmg->hitsTaken();
  wounded_ = true;
  auto* a = getComponent<anim::Animation>();
  if (anim::AnimationState* hit = a ? a->state("Hit") : nullptr) {
    hit->setTime(0);
    a->crossFade("Hit", 0.05f);
    // The return starts at 70% of the clip, after 0.7 s of a 1 s clip, so the blend begins before
    // the clip runs out.
    hitLeft_ = hit->length() * 0.7f;
  }
}

// One coming at the player from behind, close: a call the player can turn to, once per approach.
// `to` is from the player to this creature.
void Creature::warnFromBehind(const Object& player, Vec3 to, float dist) {
  // Leaving the range re-arms the warning for the next approach.
  if (dist > warningRange) {
    warned_ = false;
    return;
  }
  if (warned_) return;
  // The view: the target's "Head" child, looked up once per target (while it lives).
  const Object* view = targetView_.get();
  // A cached head whose parent is not this player belongs to another target, so it is looked up
  // again.
  if (!view || view->parent() != &player) {
    const Transform* head = player.transform().find("Head");
    targetView_ = head ? &head->object() : nullptr;
    view = head ? &head->object() : &player;
  }
  Vec3 look = view->transform().forward();
  look.y = to.y = 0;
  if (look.sqrLength() < 1e-6f || to.sqrLength() < 1e-6f) return;
  // Heights were dropped above, so looking up or down has no effect. Straight behind gives -1; the
  // limit of -0.3 lies about 107 degrees from the view direction.
  if (Vec3::dot(look.normalized(), to.normalized()) > -0.3f) return;  // in front or to the side
  warned_ = true;
  playEffect(getComponent<audio::AudioSource>(), warningClip);
}

void Creature::standDown() {
  stoodDown_ = true;
  if (state_ != State::Dead) enter(State::Idle);
}

void Creature::onStart() {
  playAnim("Idle");
  // The first bite comes after half an interval of attacking, which leaves the player a moment to
  // react.
  biteTimer_ = biteInterval * 0.5f;
  // Hits taken before the start are counted as seen, so they do not wound it.
  if (auto* dmg = getComponent<CreatureDamage>()) hitsSeen_ = dmg->hitsTaken();
}

void Creature::onUpdate() {
  if (state_ == State::Dead) return;
  auto* dmg = damage();
  if (dmg && dmg->dead()) {
    enter(State::Dead);
    return;
  }
  if (stoodDown_) return;
  const float dt = time().deltaTime;
  if (dt <= 0) return;
  reactToHits();
  // The subtraction sits inside the test, so the clip is restored once, on the frame the timer
  // runs out.
  if (hitLeft_ > 0 && (hitLeft_ -= dt) <= 0) playAnim(clipOf(state_), 0.15f);
  Object* player = target_.get();
  if (!player || !player->activeInHierarchy()) {
    player = findWithTag("Player");
    target_ = player;
    targetVitals_ = player ? player->getComponent<PlayerVitals>() : nullptr;
  }
  PlayerVitals* vitals = targetVitals_.get();
  if (!player || (vitals && vitals->dead())) {
    enter(State::Idle);
    return;
  }
  Vec3 me = transform().position(), them = player->transform().position();
  float dist = Vec3::distance(Vec3{me.x, 0, me.z}, Vec3{them.x, 0, them.z});
  // The wider limit outside Idle stops flickering at the edge: with a notice range of 20 and a
  // lose range of 5, it starts at 20 and gives up beyond 25. A wounded creature does not give up
  // over distance.
  const bool noticed =
      wounded_ || (state_ != State::Idle ? dist <= noticeRange + loseRange : dist <= noticeRange);
  if (!noticed) {
    enter(State::Idle);
    return;
  }
  if (dist > attackRange) {
    if (state_ == State::Idle && roarsBeforeCharge && !roared_) {
      // A roar before the first charge, standing and facing the player.
      roared_ = true;
      auto* a = getComponent<anim::Animation>();
      if (anim::AnimationState* roar = a ? a->state("Roar") : nullptr) {
        roarLeft_ = roar->length();
        a->crossFade("Roar", 0.25f);
      }
      playEffect(getComponent<audio::AudioSource>(), roarClip);
      // Set directly, because enter() would start the running clip over the roar.
      state_ = State::Chase;
      hitLeft_ = 0;
    } else {
      enter(State::Chase);
    }
    // While the roar lasts it stands still and turns at up to 90 degrees a second; the chase clip
    // starts when the timer ends.
    if (roarLeft_ > 0) {
      Vec3 to{them.x - me.x, 0, them.z - me.z};
      if (to.sqrLength() > 1e-6f)
        transform().setRotation(Quat::rotateTowards(transform().rotation(),
                                                    Quat::lookRotation(to.normalized()), 90 * dt));
      if ((roarLeft_ -= dt) <= 0) playAnim(clipOf(State::Chase), 0.3f);
      return;
    }
    warnFromBehind(*player, me - them, dist);
    mover().moveTowards(transform(), them, runSpeed * (wounded_ ? woundedSpeedFactor : 1.0f), dt);
    return;
  }
  // Coming within reach cuts a roar short.
  roarLeft_ = 0;
  if (state_ != State::Attack) {
    if (state_ == State::Idle) playEffect(getComponent<audio::AudioSource>(), roarClip);
    enter(State::Attack);
  }
  // Face the player while biting.
  Vec3 to{them.x - me.x, 0, them.z - me.z};
  if (to.sqrLength() > 1e-6f) transform().setRotation(Quat::lookRotation(to.normalized()));
  biteTimer_ -= dt;
  if (biteTimer_ <= 0) {
    biteTimer_ = biteInterval;
    auto* a = getComponent<anim::Animation>();
    if (a && a->state("Attack")) {
      a->state("Attack")->setTime(0);
      a->crossFade("Attack", 0.1f);
    }
    // Otherwise a pending return from a hit would restart the clip in mid-bite.
    hitLeft_ = 0;
    playEffect(getComponent<audio::AudioSource>(), biteClip);
    if (vitals) vitals->takeDamage(biteDamage);
  }
}

const OperationTable* Creature::operations() const {
  static const auto t = OperationTable::of<Creature>({
      {"Footstep", std::function<void(Creature&, const Value&)>([](Creature& c, const Value& v) {
         float volume = 1;
         convertValue(v, volume);
         c.footstep(volume);
       })},
  });
  return &t;
}

std::string Creature::summary() const {
  auto* d = getComponent<CreatureDamage>();
  return fmt::format("state={}{}", stateName(), d ? fmt::format(" hp={}", d->hitPoints) : "");
}

}  // namespace engine::fps
