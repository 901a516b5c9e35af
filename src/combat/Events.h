// Scripted events on the player's side: the look-and-press activation with its prompt, the
// mover the event steps drive, the typed dialogue text, the teleporter between scenes and the
// trigger that opens a ledge to climb.
#pragma once

#include <string>

#include "engine/core/behaviour.h"
#include "engine/gui/gui.h"
#include "engine/kits/rpg/event.h"
#include "engine/physics/physics.h"

class PlayerActivateEvent : public engine::Behaviour {
 public:
  std::string triggerKey = "e";
  float checkDistance = 1.5f;          // [world units]
  engine::Ref<engine::Object> player;  // default: the root of this object's hierarchy
  bool showUi = false;
  engine::gui::GuiStyle textStyle{
      .fontSize = 22, .alignment = engine::gui::TextAnchor::MiddleCenter, .bold = true};
  engine::Ref<engine::rpg::EventActivator> activateEvent;

  // Whether the view ray reaches a "TriggerEvent"; when `activate`, asks it for key activation.
  bool ActivateEvent();
  static std::string promptText(const std::string& key) { return "[" + key + "] Check"; }
  static engine::gui::Rect promptRect(int screenWidth, int screenHeight) {
    return {float(screenWidth / 2 - 50), float(screenHeight - 65), 100, 50};
  }

  void onStart() override;
  void onUpdate() override;
  void onGui() override;
  std::string summary() const override;

 private:
  engine::Collider* inView() const;
};

class MovingLookingEvent : public engine::rpg::EventMover {
 public:
  engine::Vec3 lookToRotation{};
  void onFixedUpdate() override;
  std::string summary() const override;
  int arrivals() const { return arrivals_; }

 private:
  void arrive();
  int arrivals_ = 0;
};

class AnimateText : public engine::rpg::DialogueText {
 public:
  engine::Ref<engine::rpg::DialoguePanel> textUI;  // default: the panel on this object
  float wait = 0;
  float delay = 0.05f;  // [s of real time a character]
  bool begin = false;
  std::string wordComplete, showText;
  int32_t i = 0;  // byte index of the next character (always at a character's start)

  void StartAnimate(const std::string& strComplete) override;
  void DoneText();
  void Baga();

  void onStart() override;
  void onUpdate() override;
  std::string summary() const override;

 private:
  void show();
  engine::Routine bagaRoutine();
  int64_t startedFrame_ = -1;
};

class TeleporterC : public engine::Behaviour {
 public:
  std::string teleportToMap = "Level1";
  std::string spawnPointName = "PlayerSpawn1";
  bool allowMountEnter = true;

  // Leaves for teleportToMap; false (logged, mounts kept) when there is no such scene.
  bool ChangeMap();
  void onTriggerEnter(engine::Collider& other) override;
  std::string summary() const override;
  const engine::OperationTable* operations() const override;
};

class EdgeClimbTriggerActivate : public engine::Behaviour {
 public:
  engine::Ref<engine::BoxCollider> triggerToActivate;
  void onTriggerEnter(engine::Collider& other) override;
};
