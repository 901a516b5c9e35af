// The first-person player kit, one type per header; this header includes them all.
//
//   effects.h                  the sound rule every effect of the kit follows
//   ground.h                   the height of the ground under a point
//   touch_stick.h, touch_look_area.h, touch_button.h
//                              on-screen controls (a mouse drives them like a finger)
//   touch_controls.h           shows the on-screen controls while touch is in use
//   controls_hint.h            texts that name the controls as the device in use calls them
//   player_vitals.h            the player's hit points
//   damage_flash.h             the red flash of a hit on the player
//   first_person_controller.h  walk, run, jump and look
//   hitbox.h                   one zone of a creature's body
//   weapon.h, weapon_list.h    hit-scan weapons and the player's ordered list of them
//   crosshair.h, scope_overlay.h, hit_marker.h
//                              the sights on the display
//   creature_damage.h          a creature's hit points and its death event
//   creature_mover.h, straight_mover.h, nav_mover.h
//                              how a creature gets towards a point
//   creature.h                 creatures that hunt the player
//
// Contacts: the player and each creature carry a kinematic body and a capsule, so trigger zones
// see them enter.
#pragma once

// Creatures play their states on an Animation; users of the kit set those up beside them.
#include "engine/anim/animation.h"
#include "engine/kits/fps/controls_hint.h"
#include "engine/kits/fps/creature.h"
#include "engine/kits/fps/creature_damage.h"
#include "engine/kits/fps/creature_mover.h"
#include "engine/kits/fps/crosshair.h"
#include "engine/kits/fps/damage_flash.h"
#include "engine/kits/fps/effects.h"
#include "engine/kits/fps/first_person_controller.h"
#include "engine/kits/fps/ground.h"
#include "engine/kits/fps/hit_marker.h"
#include "engine/kits/fps/hitbox.h"
#include "engine/kits/fps/nav_mover.h"
#include "engine/kits/fps/player_vitals.h"
#include "engine/kits/fps/scope_overlay.h"
#include "engine/kits/fps/straight_mover.h"
#include "engine/kits/fps/touch_button.h"
#include "engine/kits/fps/touch_controls.h"
#include "engine/kits/fps/touch_look_area.h"
#include "engine/kits/fps/touch_stick.h"
#include "engine/kits/fps/weapon.h"
#include "engine/kits/fps/weapon_list.h"
