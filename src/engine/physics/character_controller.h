// CharacterController: moves its object by the motion it is given, sliding along what it meets.
//
// The body is an upright capsule (`radius`, `height` with both caps, `center` in the object's
// frame). A move:
// - first leaves whatever the capsule overlaps (a collider that moved into it, or was enabled
//   around it);
// - when it stood on the ground and moves sideways, is lifted by `stepOffset`, so it climbs
//   steps and kerbs up to that height (a rounded foot also climbs edges a little higher);
// - slides along walls and up slopes no steeper than `slopeLimit` [degrees from level]; a
//   steeper slope is a wall, and a body put on one slides down it;
// - comes down by its lift and the motion's downward part; when it stood on the ground and is
//   not going up, it also follows the ground down by up to `stepOffset`, so it stays on the
//   ground walking down slopes and steps.
// It keeps `skinWidth` between itself and what it touches. It meets the solid colliders of the
// layers its object's layer collides with, never its own object's or its hierarchy's, and no
// triggers. It is not in the simulation itself: it moves only when told, pushes nothing, and
// rays and contacts see only the colliders its object has.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/math.h"

namespace engine {

// What a move touched, as bits.
enum class CollisionFlags : uint8_t {
  None = 0,
  Sides = 1,  // a wall or a slope too steep to walk
  Above = 2,  // a ceiling, while going up
  Below = 4,  // walkable ground: the body stands on it
};
constexpr CollisionFlags operator|(CollisionFlags a, CollisionFlags b) {
  return CollisionFlags(uint8_t(a) | uint8_t(b));
}
constexpr CollisionFlags& operator|=(CollisionFlags& a, CollisionFlags b) {
  return a = a | b;
}
constexpr bool hasFlag(CollisionFlags flags, CollisionFlags bit) {
  return (uint8_t(flags) & uint8_t(bit)) != 0;
}

class CharacterController : public Behaviour {
 public:
  // Setters refuse bad values with a log line and keep the old one.
  float radius() const { return radius_; }  // [Limit: > 0]
  void setRadius(float r);
  float height() const { return height_; }  // [Limit: >= 0; below 2 * radius: a sphere]
  void setHeight(float h);
  Vec3 center() const { return center_; }
  void setCenter(Vec3 c);
  float slopeLimit() const { return slopeLimit_; }  // [Limit: 0..90 degrees]
  void setSlopeLimit(float degrees);
  float stepOffset() const { return stepOffset_; }  // [Limit: >= 0]
  void setStepOffset(float s);
  float skinWidth() const { return skinWidth_; }  // [Limit: >= 0]
  void setSkinWidth(float s);
  // Moves shorter than this are not made (the flags stay those of the last move, the velocity
  // is zero).
  float minMoveDistance() const { return minMoveDistance_; }  // [Limit: >= 0]
  void setMinMoveDistance(float d);

  // Moves the object by `motion` [world units] as far as it can go; a non-finite motion is
  // refused with a log line.
  CollisionFlags move(Vec3 motion);
  CollisionFlags collisionFlags() const { return flags_; }
  bool isGrounded() const { return hasFlag(flags_, CollisionFlags::Below); }
  // The distance the last move went, over this frame's time [world units/s].
  Vec3 velocity() const { return velocity_; }
  // The normal of the ground it stood on after the last move that found ground.
  Vec3 groundNormal() const { return groundNormal_; }

  void onEnable() override;
  std::string summary() const override;

 private:
  float radius_ = 0.5f, height_ = 2.0f;
  Vec3 center_{};
  float slopeLimit_ = 45.0f, stepOffset_ = 0.3f, skinWidth_ = 0.02f, minMoveDistance_ = 0.001f;
  CollisionFlags flags_ = CollisionFlags::None;
  Vec3 velocity_{}, groundNormal_{0, 1, 0};
};

}  // namespace engine
