// Physics on Bullet: colliders, rigid bodies, contact calls and queries.
//
// Model:
// - Colliders (box, sphere, capsule, mesh, terrain) are behaviours; an enabled collider on an
//   active object is in the simulation. Without a Rigidbody on its object it is static: it
//   follows its object's transform at every physics step but is not pushed. With an enabled
//   Rigidbody on the same object, the object's solid colliders form that body's shape and its
//   trigger colliders follow the body's object. Colliders on child objects are independent.
// - Rigidbody: dynamic bodies write their pose back to their object after every step (moving the
//   object's transform between steps teleports the body); kinematic bodies follow their object.
// - Contact calls, in the physics step after the simulation: a pair in which either collider is
//   a trigger raises onTriggerEnter once, onTriggerStay at every step while they overlap and
//   onTriggerExit once; other touching pairs raise onCollisionEnter / Stay / Exit. Calls go to
//   every enabled behaviour of both objects. A collider that is disabled, deactivated or
//   destroyed while it touches something raises the exit calls at once, from inside the call
//   that switched it off; the other side receives it while it still exists.
// - Queries (ray cast, sphere overlap) see the collider poses of the last physics step (or of
//   the last syncTransforms()), and colliders enabled since. They see triggers unless asked not
//   to. Non-finite input, zero directions and negative radii are refused with a log line.
// - Objects reach Bullet through slots with generations, never through pointers that can
//   dangle; every contact call is followed by resolving both sides again.
//
// This header gathers the physics types, one a header: bounds.h, raycast_hit.h, collision.h,
// collider.h, box_collider.h, sphere_collider.h, capsule_collider.h, mesh_collider.h,
// terrain_collider.h, rigidbody.h, physics_world.h, character_controller.h and layers.h. The Bullet
// side is in world_impl.h (physics files only).
#pragma once

#include "engine/physics/bounds.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/layers.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/raycast_hit.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/sphere_collider.h"
#include "engine/physics/terrain_collider.h"
