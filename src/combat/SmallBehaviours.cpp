/*
 * Small behaviours that each do one job on their own object or on one they refer to: turning,
 * moving to and fro, detaching, timed removal, cursor, minimap, camera shake and clip setup. They
 * share no state. The two clip behaviours first check their model and animation, then hand their
 * clip list to eachClipState with the change to make.
 */
#include "combat/SmallBehaviours.h"

#include "engine/anim/animation.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/kits/rpg/camera.h"
#include "engine/kits/rpg/status.h"
#include "engine/render/components.h"

namespace {

// Runs `apply` on the state of each listed clip, in order; stops (with one log line) at an
// empty slot or a clip the animation does not hold.
template <typename Fn>
void eachClipState(const char* who, engine::anim::Animation& a,
                   const std::vector<engine::anim::AnimationClipRef>& clips, Fn apply) {
  // Clips before the one that stops the loop keep their change; nothing is rolled back.
  for (size_t i = 0; i < clips.size(); ++i) {
    if (!clips[i]) {
      engine::log::warn("{}: please assign the clip in slot {}", who, i);
      return;
    }
    engine::anim::AnimationState* s = a.state(clips[i]->name);
    if (!s) {
      engine::log::warn("{}: the model has no clip \"{}\"", who, clips[i]->name);
      return;
    }
    apply(*s);
  }
}

}  // namespace

void Rotate::onUpdate() {
  // speed is the turn per update, with no frame time applied.
  transform().rotate(engine::Vec3{0, speed, 0}, engine::Space::Self);
}

void RotateObjectC::onUpdate() {
  transform().rotate(engine::Vec3{rotateX, rotateY, rotateZ} * engine::time().deltaTime,
                     engine::Space::Self);
}

void UpDownObjectC::onUpdate() {
  const float dt = engine::time().deltaTime;
  transform().translate(engine::Vec3{moveX, moveY, moveZ} * dt, engine::Space::Self);
  // The step comes before this test, and the turning update adds no time. With duration 1 and
  // steps of 0.25, wait reaches 1 on the fourth update and the fifth moves, then reverses: five
  // moves each way.
  if (wait >= duration) {
    moveX = -moveX, moveY = -moveY, moveZ = -moveZ;
    wait = 0;
  } else {
    wait += dt;
  }
}

void Unparent::onStart() {
  transform().setParent(nullptr, true);
  if (!player) player = engine::findWithTag("Player");
  // Scene loads no longer remove the object, so its end comes from onUpdate, once the player is
  // gone. If onStart found no player, that is the first update.
  engine::dontDestroyOnLoad(&object());
}

void Unparent::onUpdate() {
  if (!player) engine::destroy(&object());
}

void DestroyObjectC::onStart() {
  engine::destroy(&object(), duration);
}

void LockMouseC::onStart() {
  engine::app().cursorLocked = true;
  engine::app().cursorVisible = false;
}

void MinimapOnOffC::onUpdate() {
  if (engine::input().getKeyDown("m") && minimapCam) OnOffCamera();
}

void MinimapOnOffC::OnOffCamera() {
  // Flips the camera object's own flag as it stands now, so the key and the operation can be mixed
  // freely.
  if (engine::Object* cam = minimapCam.get()) cam->setActive(!cam->activeSelf());
}

const engine::OperationTable* MinimapOnOffC::operations() const {
  static const auto table =
      engine::OperationTable::of<MinimapOnOffC>({{"OnOffCamera", &MinimapOnOffC::OnOffCamera}});
  return &table;
}

void ShakeCameraC::onStart() {
  // Without a main camera, or one with a FollowCamera, no shake happens and nothing is logged.
  if (auto* cam = engine::render::Camera::main())
    if (auto* follow = cam->getComponent<engine::rpg::FollowCamera>())
      follow->Shake(shakeValue, shakeDuration);
}

void SetAnimationSpeedC::onStart() {
  engine::Object* m = model.get();
  if (!m) {
    engine::log::warn("Please assign the model");
    return;
  }
  auto* a = m->getComponent<engine::anim::Animation>();
  if (!a) {
    engine::log::warn("SetAnimationSpeedC: the model \"{}\" has no animation", m->name());
    return;
  }
  eachClipState("SetAnimationSpeedC", *a, animations,
                [&](engine::anim::AnimationState& s) { s.speed = speed; });
}

void UpperBodyAnimationMixC::onStart() {
  // The status supplies the model only when none was assigned, so a model set by content wins.
  if (!mainModel)
    if (auto* status = getComponent<engine::rpg::CharacterStatus>()) mainModel = status->mainModel;
  engine::Object* m = mainModel.get();
  if (!m) {
    engine::log::warn("Please assign the model");
    return;
  }
  auto* a = m->getComponent<engine::anim::Animation>();
  engine::Object* upper = upperBody.get();
  // Both are checked before the loop, because the lambda uses upper without a test of its own.
  if (!a || !upper) {
    engine::log::warn(
        "UpperBodyAnimationMixC: please assign the model's animation and its upper body");
    return;
  }
  eachClipState("UpperBodyAnimationMixC", *a, animationFile, [&](engine::anim::AnimationState& s) {
    s.addMixingTransform(upper->transform(), true);
  });
}
