// CharacterController: a move is a few capsule sweeps. Out of overlaps; up (the motion's upward
// part and the step lift); sideways, sliding; down (the lift back, the downward part and, on the
// ground, the follow-down), sliding off steep surfaces.
//
// Sections: the move; settings.
#include "engine/physics/character_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/world_impl.h"

namespace engine {

using physics::PhysicsWorld;

// ---------------------------------------------------------------------------------------------
// The move
// ---------------------------------------------------------------------------------------------
namespace {
constexpr int kSlides = 4;             // sweeps a phase may use to slide along what it meets
constexpr float kTiny = 1e-5f;         // motion left below this is done [world units]
constexpr float kPenetration = 1e-4f;  // overlaps shallower than this are left alone

// One move: the capsule's centre as it goes, and the sweeps it makes.
struct Mover {
  PhysicsWorld::Impl& impl;
  const Object* self;
  uint32_t mask;
  float radius, half, skin, cosLimit;
  float stepTop;  // the highest edge it may stand on: its foot at the start plus the step offset
  Vec3 c;         // the capsule's centre
  CollisionFlags flags = CollisionFlags::None;
  Vec3 groundNormal{0, 1, 0};

  PhysicsWorld::Impl::Capsule capsule() const {
    return {c - Vec3{0, half, 0}, c + Vec3{0, half, 0}, radius};
  }
  bool walkable(Vec3 n) const { return n.y > 0 && n.y >= cosLimit; }

  // Sweeps by dir * length; on a hit stops `skin` short of it (never backs off). Returns the
  // distance gone, with `hit` set when something was met.
  float sweep(Vec3 dir, float length, bool& met, RaycastHit& hit) {
    met = impl.sweepCapsule(capsule(), dir, length + skin, mask, physics::QueryTriggers::Ignore,
                            self, &hit);
    const float gone = met ? std::clamp(hit.distance - skin, 0.0f, length) : length;
    c += dir * gone;
    return gone;
  }

  void leaveOverlaps() {
    for (int i = 0; i < kSlides; ++i) {
      const auto found = impl.capsulePenetrations(capsule(), mask, self);
      if (found.empty() || found[0].depth < kPenetration) return;
      c += found[0].normal * (found[0].depth + skin * 0.5f);
    }
  }

  // Up by `length`; a ceiling met within the first `real` of it (the motion's own upward part)
  // counts as one. Returns the distance gone.
  float up(float length, float real) {
    bool met = false;
    RaycastHit hit;
    const float gone = sweep({0, 1, 0}, length, met, hit);
    if (met && gone < real) flags |= CollisionFlags::Above;
    return gone;
  }

  // Sideways by `motion`, sliding along walls and up walkable slopes.
  void sideways(Vec3 motion) {
    const Vec3 wanted = motion;
    for (int i = 0; i < kSlides; ++i) {
      const float length = motion.length();
      if (length < kTiny) return;
      const Vec3 dir = motion / length;
      bool met = false;
      RaycastHit hit;
      const float gone = sweep(dir, length, met, hit);
      if (!met) return;
      motion = dir * (length - gone);
      const Vec3 n = hit.normal;
      if (walkable(n)) {
        motion -= n * Vec3::dot(motion, n);  // up the slope
      } else {
        flags |= CollisionFlags::Sides;
        Vec3 across{n.x, 0, n.z};
        if (across.sqrLength() < 1e-8f) return;
        across = across.normalized();
        motion -= across * Vec3::dot(motion, across);
        motion.y = 0;  // a wall is not climbed
      }
      // Never slide back against the wanted way (a corner would make it shake).
      if (Vec3::dot(motion, wanted) <= 0) return;
    }
  }

  // Down by `length`, the first `real` of it for sure and the rest only onto walkable ground.
  // Steep surfaces met in the sure part are slid down.
  void down(float real, float length) {
    if (length < kTiny) return;
    const Vec3 start = c;
    bool met = false;
    RaycastHit hit;
    const float gone = sweep({0, -1, 0}, length, met, hit);
    if (!met) {
      c = start - Vec3{0, real, 0};  // no ground within reach: the sure part only
      return;
    }
    if (walkable(hit.normal)) {
      land(hit.normal);
      return;
    }
    if (Vec3 top; edgeOfLevel(hit, top)) {  // the rounded foot on a step's edge
      land(top);
      return;
    }
    if (gone > real) {  // a steep surface only within the follow-down: not ground
      c = start - Vec3{0, real, 0};
      return;
    }
    flags |= CollisionFlags::Sides;
    float left = real - gone;  // still to come down
    Vec3 n = hit.normal;
    for (int i = 0; i < kSlides && left > kTiny; ++i) {
      // Down along the surface, as far as it takes to come down by what is left.
      Vec3 downhill = Vec3{0, -1, 0} + n * n.y;
      if (downhill.y > -1e-3f) return;  // an overhang or a floor: nothing to slide down
      downhill = downhill.normalized();
      const float along = left / -downhill.y;
      const float went = sweep(downhill, along, met, hit);
      left -= went * -downhill.y;
      if (!met) break;
      n = hit.normal;
      if (walkable(n)) {
        land(n);
        return;
      }
    }
  }

  // Whether a steep contact is the edge of something walkable (a step, a kerb) no higher than a
  // step: a small probe dropped just past the contact, away from the body, finds walkable
  // ground right there (on a slope too steep to walk it finds the slope again). `top` is the
  // ground's normal.
  bool edgeOfLevel(const RaycastHit& hit, Vec3& top) {
    if (hit.point.y > stepTop) return false;
    Vec3 away{-hit.normal.x, 0, -hit.normal.z};
    if (away.sqrLength() < 1e-8f) return false;
    away = away.normalized();
    constexpr float kProbe = 0.005f, kAbove = 0.05f;
    const Vec3 from = hit.point + away * (2 * kProbe) + Vec3{0, kAbove + kProbe, 0};
    RaycastHit below;
    if (!impl.sweepCapsule({from, from, kProbe}, {0, -1, 0}, 2 * kAbove, mask,
                           physics::QueryTriggers::Ignore, self, &below))
      return false;
    if (!walkable(below.normal)) return false;
    top = below.normal;
    return true;
  }

  void land(Vec3 normal) {
    flags |= CollisionFlags::Below;
    groundNormal = normal;
  }
};
}  // namespace

CollisionFlags CharacterController::move(Vec3 motion) {
  if (!motion.isFinite()) {
    log::error("CharacterController on \"{}\": refused a non-finite motion", object().name());
    return flags_;
  }
  if (motion.length() < minMoveDistance_) {
    velocity_ = {};
    return flags_;
  }
  PhysicsWorld::Impl& impl = *PhysicsAccess::impl(physics::world());
  Transform& t = transform();
  const Vec3 start = t.position();
  const Vec3 offset = t.rotation() * center_;
  const float half = std::max(0.0f, height_ * 0.5f - radius_);
  const Vec3 c = start + offset;
  Mover m{impl,
          &object(),
          physics::collisionMaskOf(object().layer()),
          radius_,
          half,
          skinWidth_,
          std::cos(slopeLimit_ * mathf::kDeg2Rad),
          c.y - half - radius_ + stepOffset_ + 1e-3f,
          c};
  const bool wasGrounded = isGrounded();
  const Vec3 side{motion.x, 0, motion.z};
  const float rise = std::max(motion.y, 0.0f), fall = std::max(-motion.y, 0.0f);

  m.leaveOverlaps();
  const float lift = wasGrounded && side.sqrLength() > kTiny * kTiny ? stepOffset_ : 0.0f;
  const float lifted = m.up(rise + lift, rise);
  m.sideways(side);
  // The lift goes back for sure (as much of it as the ceiling allowed), with the downward part.
  const float back = std::max(0.0f, lifted - rise) + fall;
  const float follow = wasGrounded && motion.y <= 0 ? stepOffset_ : 0.0f;
  m.down(back, back + follow);

  t.setPosition(m.c - offset);
  flags_ = m.flags;
  if (isGrounded()) groundNormal_ = m.groundNormal;
  const float dt = time().deltaTime;
  velocity_ = dt > 0 ? (t.position() - start) / dt : Vec3{};
  return flags_;
}

void CharacterController::onEnable() {
  flags_ = CollisionFlags::None;
  velocity_ = {};
}

std::string CharacterController::summary() const {
  return fmt::format("radius={} height={} grounded={} flags={}", radius_, height_,
                     int(isGrounded()), int(flags_));
}

// ---------------------------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------------------------
namespace {
bool accept(const CharacterController& cc, const char* what, float v, bool ok) {
  if (std::isfinite(v) && ok) return true;
  log::error("CharacterController on \"{}\": refused {} {}", cc.object().name(), what, v);
  return false;
}
}  // namespace

void CharacterController::setRadius(float r) {
  if (accept(*this, "radius", r, r > 0)) radius_ = r;
}
void CharacterController::setHeight(float h) {
  if (accept(*this, "height", h, h >= 0)) height_ = h;
}
void CharacterController::setCenter(Vec3 c) {
  if (c.isFinite()) {
    center_ = c;
    return;
  }
  log::error("CharacterController on \"{}\": refused a non-finite centre", object().name());
}
void CharacterController::setSlopeLimit(float degrees) {
  if (accept(*this, "slope limit", degrees, degrees >= 0 && degrees <= 90)) slopeLimit_ = degrees;
}
void CharacterController::setStepOffset(float s) {
  if (accept(*this, "step offset", s, s >= 0)) stepOffset_ = s;
}
void CharacterController::setSkinWidth(float s) {
  if (accept(*this, "skin width", s, s >= 0)) skinWidth_ = s;
}
void CharacterController::setMinMoveDistance(float d) {
  if (accept(*this, "min move distance", d, d >= 0)) minMoveDistance_ = d;
}

}  // namespace engine
