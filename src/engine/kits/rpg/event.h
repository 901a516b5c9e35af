// Scripted events: the shared event state (event variables, freeze flags, the main player), the
// event activator that runs the event steps on its object one after another, the steps (dialogue
// pages with the speaker's name, move to, look at, set an event variable, spawn, wait, teleport,
// end) and the two seams the game fills: the typed dialogue text and the mover.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/resources.h"
#include "engine/core/store.h"

namespace engine::rpg {

inline constexpr int kEventVarCount = 20;

// Process-wide: the variables are saved with the game; the flags describe what holds the game.
struct EventState {
  static inline Ref<Object> mainPlayer;
  static inline std::array<int32_t, kEventVarCount> eventVar{};
  static inline bool freezeAll = false;     // a menu, dialogue or event holds the game
  static inline bool freezePlayer = false;  // the player rides a mount
  static inline bool interacting = false;   // a shop or crafting menu is open
  static inline bool freezeCam = false;     // an event holds the camera
  static inline int32_t playerId = 0;
  // Raised by loadGame before the scene loads; the next spawn of a carried-over player clears it.
  static inline bool onLoadGame = false;

  // The variable `id`, or nullptr outside 0..19.
  static int32_t* var(int id) {
    return id >= 0 && id < kEventVarCount ? &eventVar[size_t(id)] : nullptr;
  }
  static void releaseFlags() {
    mainPlayer.reset();
    freezeAll = freezePlayer = interacting = freezeCam = false;
  }
};

// One page of dialogue: up to four lines.
struct TextDialogue {
  std::string textLine1, textLine2, textLine3, textLine4;
  // The non-empty lines joined by newlines.
  std::string joined() const;
};

class EventActivator;

// One step of an event. Steps are behaviours on the activator's object, run in `order` (then in
// the order they were added).
class EventStep : public Behaviour {
 public:
  int order = 0;
  // Starts the step; it calls nextStep() when it is done.
  virtual void run() = 0;
  // Tells the activator to run the next step (or to end the event after the last one).
  void nextStep();
  // Hides the dialogue panel, then runs nextStep(). Dialogue steps turn their next page first.
  virtual void finishDialogue();
  EventActivator* activator() const;
};

// The dialogue's text label, typed out by the game; the dialogue step gives it each page.
class DialogueText : public Behaviour {
 public:
  Ref<EventStep> source;
  virtual void StartAnimate(const std::string& page) = 0;
};

// The panel the dialogue is shown in: the speaker's name over a text box at the bottom of the
// screen. The typed text is the DialogueText on the same object (when there is one); without it
// the whole page is shown.
class DialoguePanel : public Behaviour {
 public:
  std::string speaker, text;  // what is drawn
  bool visible = false;
  float boxHeight = 0.26f;  // share of the screen height
  float fontSize = 30;      // [pixels at 720 lines]

  static DialoguePanel* find();
  // Shows the panel with `page`, handing the page to the typed text when there is one.
  void show(const std::string& name, const std::string& page, EventStep* source);
  void hide();
  void onGui() override;
  std::string summary() const override;
};

// Runs the event steps on its object. Key activation (the player's look-and-press) acts only when
// `startByKey`, nothing freezes the game and time runs.
class EventActivator : public Behaviour {
 public:
  bool startByKey = true;
  bool repeatable = true;  // may run again after it ended

  bool KeyActivate();
  // Starts the first step (false when already running, used up, or without steps).
  bool Activate();
  void NextStep();
  void End();
  bool running() const { return running_; }
  int currentStep() const { return index_; }
  int timesRun() const { return runs_; }

  void onDestroy() override;
  std::string summary() const override;
  const OperationTable* operations() const override;

 private:
  std::vector<EventStep*> steps() const;
  bool running_ = false;
  bool froze_ = false;  // this event raised freezeAll
  int index_ = -1, runs_ = 0;
  friend class DialogueStep;
};

// Pages of dialogue said by `speaker`; the game stands still while it is shown.
class DialogueStep : public EventStep {
 public:
  std::string speaker;
  std::vector<TextDialogue> pages;
  void run() override;
  void finishDialogue() override;
  int page() const { return page_; }

 private:
  int page_ = 0;
};

// The mover the game provides; the move and look steps fill it and switch it on.
class EventMover : public Behaviour {
 public:
  Vec3 destinationPosition{};
  Ref<Object> destinationObject;
  float moveSpeed = 5;
  Ref<Object> lookAtObject;
  float lookSpeed = 5;
  bool onMoving = false, onLooking = false;
  bool useCharacterController = false;
  bool lockYAngle = false;
  float reachDistance = 0.1f;
  std::string sendMsgWhenReact;
  bool stopWhenReach = false;
  bool stopSending = false;
  Ref<EventStep> source;
  // Adds the game's mover to an object (set by the game; unset: steps need a mover in place).
  static inline std::function<EventMover*(Object&)> add;
  static EventMover* getOrAdd(Object& o);
};

// Walks `target` (default: this object) to `destination` (or `position`).
class MoveToStep : public EventStep {
 public:
  Ref<Object> target, destination;
  Vec3 position{};
  float speed = 3;
  bool useCharacterController = false;
  bool waitArrival = true;  // otherwise the next step runs at once
  void run() override;
};

// Turns `target` (default: this object) towards `lookAt` about the vertical axis.
class LookAtStep : public EventStep {
 public:
  Ref<Object> target, lookAt;
  float speed = 5;
  void run() override;
};

class SetVariableStep : public EventStep {
 public:
  int eventId = 1;
  int32_t value = 1;
  void run() override;
};

// Creates `what` at `at` (default: this object's pose).
class SpawnStep : public EventStep {
 public:
  TemplateRef what;
  Ref<Object> at;
  void run() override;
};

class WaitStep : public EventStep {
 public:
  float seconds = 1;  // [s of game time]
  void run() override;

 private:
  Routine wait();
};

// Loads `scene`; the player enters at the object named `spawnPoint`. Unknown scenes are refused
// and the event goes on.
class TeleportStep : public EventStep {
 public:
  std::string scene, spawnPoint = "PlayerSpawn1";
  void run() override;
};

class EndStep : public EventStep {
 public:
  void run() override;
};

// Saved games: the scene, the player's position and the event variables. loadGame raises
// EventState::onLoadGame, loads the scene and puts a carried-over player at the saved position.
bool saveGame(KeyValueStore& store, std::string_view scene, Vec3 playerPosition);
bool loadGame();

}  // namespace engine::rpg
