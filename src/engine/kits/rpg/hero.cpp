/*
 * Turns input or a scripted command into movement once per frame. The update reads the wish, turns
 * it into a direction relative to the view, adds gravity and any shove, and passes the resulting
 * step to the motor, whose answer sets grounded_ for the next frame's jump. Facing and clips
 * follow from the same direction.
 */
#include "engine/kits/rpg/hero.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/kits/rpg/attack.h"
#include "engine/kits/rpg/status.h"
#include "engine/render/components.h"

namespace engine::rpg {

CharacterMotor& HeroController::motor() {
  // Made on first use, so radius and height count only at that moment, and a motor set earlier is
  // kept.
  if (!motor_) motor_ = makeMotor(radius, height, &object());
  return *motor_;
}

void HeroController::playState(const std::string& s) {
  auto* a = animation.get();
  // Asking for the clip already playing is ignored; otherwise the fade would restart every frame.
  if (!a || s.empty() || playing_ == s || !a->state(s)) return;
  a->crossFade(s, 0.15f);
  playing_ = s;
}

void HeroController::knockBack(Vec3 v) {
  if (!v.isFinite()) return;
  push_ += Vec3{v.x, 0, v.z};
  // Taking the larger value keeps a faster rise that is already under way.
  if (v.y > 0) velocity_.y = std::max(velocity_.y, v.y), grounded_ = false;
}

void HeroController::onUpdate() {
  const float dt = time().deltaTime;
  if (dt <= 0) return;
  auto* status = getComponent<CharacterStatus>();
  auto* attack = getComponent<AttackController>();
  const bool alive = !status || !status->dead();
  const bool held = !alive || (attack && attack->immobile());

  Vec2 in{};
  bool run = false, jump = false;
  if (hasCommand_) {
    in = command_;
    run = commandRun_;
  } else if (readInput) {
    const Input& i = input();
    in = {i.getAxis("Horizontal"), i.getAxis("Vertical")};
    run = i.getButton("Run");
    jump = i.getButtonDown("Jump");
  }
  // Diagonal input (1, 1) has length 1.41 and is cut to 1; a half-pushed stick keeps its smaller
  // length.
  if (in.sqrLength() > 1) in = in.normalized();
  if (held) in = {}, jump = false;

  // Heading of the view, flattened.
  Object* v = view.get();
  if (!v)
    if (auto* cam = render::Camera::main()) v = &cam->object();
  Vec3 fwd = v ? v->transform().forward() : transform().forward();
  fwd.y = 0;
  // A view straight up or down has no heading left once flattened, so a fixed one is used.
  fwd = fwd.sqrLength() > 1e-6f ? fwd.normalized() : Vec3::forward();
  const Vec3 right = Vec3::cross(Vec3::up(), fwd);
  const Vec3 dir = fwd * in.y + right * in.x;
  const float speed = run ? runSpeed : walkSpeed;

  velocity_.x = dir.x * speed;
  velocity_.z = dir.z * speed;
  if (grounded_ && jump) velocity_.y = jumpSpeed;
  velocity_.y -= gravity * dt;
  grounded_ = motor().move(transform(), (velocity_ + push_) * dt);
  // Fades independently of frame rate: after 0.5 s, exp(-2.5) leaves about 8 percent.
  push_ *= std::exp(-5.0f * dt);
  if (grounded_ && velocity_.y < 0) velocity_.y = 0;

  if (dir.sqrLength() > 1e-4f) {
    const Quat want = Quat::lookRotation(dir);
    transform().setRotation(Quat::rotateTowards(transform().rotation(), want, turnSpeed * dt));
  }
  // A dead body still falls and slides above, but no more clips are started.
  if (!alive) return;
  if (!grounded_)
    playState(jumpState);
  else if (attack && attack->busy())
    playing_.clear();  // the attack's own clip plays; pick up again afterwards
  else
    playState(dir.sqrLength() > 1e-4f ? runState : idleState);
}

std::string HeroController::summary() const {
  return fmt::format("grounded={} v=({:.2f},{:.2f},{:.2f})", grounded_ ? 1 : 0, velocity_.x,
                     velocity_.y, velocity_.z);
}

}  // namespace engine::rpg
