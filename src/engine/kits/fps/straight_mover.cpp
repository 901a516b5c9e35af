/*
 * Turns and steps a body towards the target in the horizontal plane, then sets it on the ground;
 * where no ground is found it keeps its height.
 */
#include "engine/kits/fps/straight_mover.h"

#include <algorithm>

#include "engine/kits/fps/ground.h"

namespace engine::fps {

void StraightMover::moveTowards(Transform& body, Vec3 target, float speed, float dt) {
  Vec3 p = body.position();
  Vec3 to{target.x - p.x, 0, target.z - p.z};
  float dist = to.length();
  if (dist > 1e-4f) {
    Vec3 dir = to / dist;
    Quat want = Quat::lookRotation(dir);
    body.setRotation(Quat::rotateTowards(body.rotation(), want, turnSpeed * dt));
    // Capped at the remaining distance, so a long frame cannot overshoot the target.
    float stepLen = std::min(dist, speed * dt);
    p += dir * stepLen;
  }
  float g = 0;
  if (groundHeight(p, g)) p.y = g;
  body.setPosition(p);
}

}  // namespace engine::fps
