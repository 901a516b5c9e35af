// One-purpose behaviours of the action-RPG scenes: spinning and bobbing, leaving the parent,
// timed destruction, the cursor lock, the minimap toggle, a camera shake when made, and
// animation tweaks for clip-based animated models.
#pragma once

#include <string>
#include <vector>

#include "engine/anim/clip.h"
#include "engine/core/behaviour.h"

// Turns about its own y axis by `speed` degrees each frame (per frame, not per second).
class Rotate : public engine::Behaviour {
 public:
  float speed = 0.5f;
  void onUpdate() override;
};

// Turns about its own axes by (rotateX, rotateY, rotateZ) degrees per second.
class RotateObjectC : public engine::Behaviour {
 public:
  float rotateX = 0, rotateY = 5, rotateZ = 0;
  void onUpdate() override;
};

// Moves in its own frame by (moveX, moveY, moveZ) per second, reversing every `duration`.
class UpDownObjectC : public engine::Behaviour {
 public:
  float moveX = 0, moveY = 5, moveZ = 0;
  float wait = 0;
  float duration = 1;
  void onUpdate() override;
};

// Leaves its parent when it starts and survives scene changes until the player is gone.
class Unparent : public engine::Behaviour {
 public:
  engine::Ref<engine::Object> player;
  void onStart() override;
  void onUpdate() override;
};

class DestroyObjectC : public engine::Behaviour {
 public:
  float duration = 1.5f;  // [s]
  void onStart() override;
};

// Holds and hides the cursor when it starts.
class LockMouseC : public engine::Behaviour {
 public:
  void onStart() override;
};

// The key "m" switches the minimap camera's object on and off.
class MinimapOnOffC : public engine::Behaviour {
 public:
  engine::Ref<engine::Object> minimapCam;
  void onUpdate() override;
  void OnOffCamera();
  const engine::OperationTable* operations() const override;
};

// Shakes the main camera's follow camera when it starts (a running shake is not restarted).
class ShakeCameraC : public engine::Behaviour {
 public:
  float shakeValue = 0.3f;
  float shakeDuration = 0.3f;  // [s]
  void onStart() override;
};

// Sets the playback speed of the listed clips on the model's clip-based animation.
class SetAnimationSpeedC : public engine::Behaviour {
 public:
  engine::Ref<engine::Object> model;
  std::vector<engine::anim::AnimationClipRef> animations =
      std::vector<engine::anim::AnimationClipRef>(1);
  float speed = 1.5f;
  void onStart() override;
};

// Makes the listed clips animate only `upperBody` and what hangs from it.
class UpperBodyAnimationMixC : public engine::Behaviour {
 public:
  engine::Ref<engine::Object> mainModel;
  engine::Ref<engine::Object> upperBody;
  std::vector<engine::anim::AnimationClipRef> animationFile =
      std::vector<engine::anim::AnimationClipRef>(1);
  void onStart() override;
};

class TitleCanvasC : public engine::Behaviour {};
