#pragma once

#include <string>

#include "engine/audio/audio.h"
#include "engine/core/behaviour.h"
#include "engine/kits/fps/touch_button.h"
#include "engine/kits/fps/touch_look_area.h"
#include "engine/kits/fps/touch_stick.h"
#include "engine/physics/character_controller.h"

namespace engine::fps {

// FirstPersonController: walks (Horizontal / Vertical, or the stick), runs (Run, or the
// run button), jumps (Jump or the jump button), looks (Mouse X / Mouse Y, the controller's
// Look X / Look Y, or the look area).
// Turning is about the player's vertical axis; pitch is on `head` (the camera's object).
// It moves through the CharacterController on its object (one sized as the object's capsule
// collider is added when there is none), so trees and walls stop it; the active terrain holds
// it up where the body finds no ground.
// Once the PlayerVitals next to it are gone the controls stop and the view sinks to the ground
// (the weapon list stops firing too).
class FirstPersonController : public Behaviour {
 public:
  float walkSpeed = 4.0f;          // [world units/s]
  float runSpeed = 7.5f;           // [world units/s]
  float jumpSpeed = 5.5f;          // upward speed of a jump [world units/s]
  float gravity = 18.0f;           // [world units/s^2]
  float lookSpeed = 1.0f;          // degrees per unit of "Mouse X"/"Mouse Y" (0.1 per pixel)
  float touchLookSpeed = 0.25f;    // degrees per pixel dragged on the look area
  float stickTurnSpeed = 180.0f;   // [degrees/s] with "Look X" at 1 (the right stick held over)
  float stickPitchSpeed = 120.0f;  // [degrees/s] with "Look Y" at 1
  // Looking through a scope (the weapon list's zoom above 1): look speed times this, on top of
  // the zoom's own narrowing of the view.
  float scopeLookScale = 0.5f;
  float pitchLimit = 80.0f;    // [degrees]
  bool invertY = false;        // the mouse's up looks down (the look area is never inverted)
  float stepInterval = 0.45f;  // between footsteps at walking speed [s]
  Ref<Object> head;            // the camera's object (pitch)
  Ref<TouchStick> stick;
  Ref<TouchLookArea> lookArea;
  Ref<TouchButton> runButton, jumpButton;
  audio::AudioClipRef footstepClip;
  // Desktop mouse look: the cursor is held (and the mouse turns the view) while the game runs;
  // Escape lets it go, a click on the view (or the look area) takes it again; while Alt is
  // held it is free, so the display's buttons can be clicked without a pause.
  // A stopped game (time scale 0, or covered by a full-screen ad) always lets it go.
  bool lockCursor = true;
  bool mouseLook() const { return mouseLook_; }
  // Off while something else has the player's input (a dialog is up): no looking, walking or
  // jumping, and the held cursor is let go; gravity still brings a player in the air down.
  // (Disabling the controller instead stops everything, a fall in mid-air too.)
  bool inputEnabled = true;

  bool grounded() const { return grounded_; }
  Vec3 velocity() const { return velocity_; }
  float pitch() const { return pitch_; }

  void onEnable() override;
  void onDisable() override;
  void onUpdate() override;
  std::string summary() const override;

 private:
  void updateCursor();
  CharacterController& body();
  static float terrainSlack();
  Ref<CharacterController> body_;
  bool mouseLook_ = true;
  float fall_ = 0;       // 0 standing .. 1 lying, once the player's vitals are gone
  float eyeHeight_ = 0;  // the head's height while standing
  Vec3 velocity_{};
  bool grounded_ = false;
  float pitch_ = 0, stepTimer_ = 0;
};

}  // namespace engine::fps
