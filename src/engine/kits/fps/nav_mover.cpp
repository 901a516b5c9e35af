#include "engine/kits/fps/nav_mover.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/nav/nav.h"

namespace engine::fps {

void NavMover::moveTowards(Transform& body, Vec3 target, float speed, float dt) {
  nav::NavSystem* nav = nav::installed();
  // A mesh on its way: wait for it rather than walk straight through what it will go round.
  if (nav && nav->building() && !nav->ready()) return;
  NavAgent* agent = agent_.get();
  if (!agent && nav && nav->ready()) {
    agent = body.object().getComponent<NavAgent>();
    if (!agent) {
      agent = body.object().addComponent<NavAgent>();
      agent->setRadius(radius_);
      agent->setAngularSpeed(360);
      agent->setAcceleration(20);
    }
    agent_ = agent;
  }
  usingNav_ = nav && nav->ready() && agent && agent->enabled() && agent->isOnNavMesh();
  if (!usingNav_) {
    // A new agent joins the mesh on the next navigation step; one that stays off it is dropped.
    if (agent && agent->enabled() && nav && nav->ready() && ++offMeshCalls_ > 30)
      agent->setEnabled(false);
    straight_.moveTowards(body, target, speed, dt);
    return;
  }
  offMeshCalls_ = 0;
  agent->setSpeed(speed);
  agent->setIsStopped(false);
  // A new way once the quarry has moved by a tenth of the distance to it (a unit at least): a
  // far creature is not sent a new way for every step the player takes, a near one is. The
  // crowd mends a way that the mesh no longer carries by itself.
  const Vec3 at = body.position();
  const float dist = Vec2::distance({at.x, at.z}, {target.x, target.z});
  if (!hasTarget_ || Vec3::distance(target, lastTarget_) > std::max(1.0f, 0.1f * dist)) {
    hasTarget_ = agent->setDestination(target);
    lastTarget_ = target;
  }
  // Face the way the agent goes.
  Vec3 v = agent->velocity();
  v.y = 0;
  if (v.sqrLength() > 0.01f)
    body.setRotation(Quat::rotateTowards(body.rotation(), Quat::lookRotation(v.normalized()),
                                         straight_.turnSpeed * dt));
}

void NavMover::stop(Transform& body) {
  hasTarget_ = false;
  NavAgent* agent = agent_.get();
  if (!agent) agent = body.object().getComponent<NavAgent>();
  if (agent && agent->enabled()) {
    agent->resetPath();
    agent->setIsStopped(true);
  }
}

}  // namespace engine::fps
