// The process-wide state of the action-RPG layer (the main player, the event variables and the
// freeze flags, shared with the kit's event steps), and the behaviour that acts once an event
// variable reaches a value: spawn, enable, delete or message its target.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/resources.h"
#include "engine/kits/rpg/event.h"

enum class EvAction : int32_t { Spawn = 0, Enable = 1, Delete = 2, None = 3 };

class GlobalConditionC : public engine::Behaviour {
 public:
  using State = engine::rpg::EventState;
  static inline engine::Ref<engine::Object>& mainPlayer = State::mainPlayer;
  static inline std::array<int32_t, engine::rpg::kEventVarCount>& eventVar = State::eventVar;
  static inline bool& freezeAll = State::freezeAll;
  static inline bool& freezePlayer = State::freezePlayer;
  static inline bool& interacting = State::interacting;
  static inline bool& freezeCam = State::freezeCam;
  static inline int32_t& playerId = State::playerId;

  int32_t eventId = 1;                       // 0..19; outside it the condition never passes
  int32_t conditionValue = 1;                // passes when eventVar[eventId] >= this
  engine::Ref<engine::Object> targetObject;  // Enable, Delete, None
  engine::TemplateRef targetTemplate;        // Spawn
  EvAction eventAction = EvAction::Spawn;
  std::string sendMsgTo;
  bool keepUpdate = false;
  bool checkFromStart = true;
  bool destroyWhenPass = true;

  // Back to the state of a fresh process's flags (the variables are kept: saved games own them).
  static void releaseFlags() { State::releaseFlags(); }

  // Tests and acts; true when the condition passed and the action ran.
  bool CheckCondition();
  bool passed() const { return done_; }

  void onStart() override;
  void onUpdate() override;
  std::string summary() const override;
  const engine::OperationTable* operations() const override;

 private:
  bool done_ = false;  // passed once with destroyWhenPass: nothing more until it is gone
};
