// The process-wide state of the action-RPG layer: the main player, the event variables and the
// freeze flags. It lives for the whole process; a scene that leaves the layer resets the flags.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/behaviour.h"

class GlobalConditionC : public engine::Behaviour {
 public:
  static inline engine::Ref<engine::Object> mainPlayer;
  static inline std::array<int32_t, 20> eventVar{};
  static inline bool freezeAll = false;     // a menu, dialogue or event holds the game
  static inline bool freezePlayer = false;  // the player rides a mount
  static inline bool interacting = false;   // a shop or crafting menu is open
  static inline bool freezeCam = false;     // an event holds the camera
  static inline int32_t playerId = 0;

  // Back to the state of a fresh process's flags (the variables are kept: saved games own them).
  static void releaseFlags() {
    mainPlayer.reset();
    freezeAll = freezePlayer = interacting = freezeCam = false;
  }
};
