// The dinosaurs' bodies, made in code: a skeleton per kind, a smooth skinned mesh swept along
// it (blended cross-sections for body, neck, head and tail; tubes for legs and arms; jaw, eyes,
// horns and frill), a patterned skin texture, and the clips that move it (idle, walk, run,
// attack, hit, die; a roar for the tyrant). Sizes follow the fossil record (ART.md).
//
// Model space: metres, Y up, the creature faces +Z, its root stands on the ground under the
// hips. Bones have no bind rotation, so a bone's turn about X pitches what hangs from it
// (a positive turn swings a leg backwards, drops a jaw or a tail tip).
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "content/mission_content.h"
#include "engine/anim/clip.h"
#include "engine/anim/skeleton.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace content::mission {

// The object under a creature's root that carries the skeleton's bones and the skinned mesh,
// scaled to the creature's size; the clips bind bones by paths under the root through it.
inline constexpr const char* kCreatureModelObject = "Model";

// Where a shot counts how much: a capsule from a to b (model space, bind pose) that follows a
// bone.
struct HitZone {
  std::string zone;  // "Head", "Neck", "Body", "Leg", "Tail"
  int bone;
  engine::Vec3 a, b;
  float radius;
  float multiplier;  // of a weapon's damage
};

struct CreatureModel {
  engine::anim::SkeletonRef skeleton;
  engine::render::MeshRef mesh;
  engine::render::MeshRef farMesh;  // the same body, coarser, for a creature seen small
  engine::render::MaterialRef material;
  // "Idle", "Walk", "Run", "Attack", "Hit", "Die" (and "Roar" for the tyrant).
  std::vector<engine::anim::AnimationClipRef> clips;
  std::vector<HitZone> hitZones;
  float hipHeight = 1;  // [m]
  // The trunk (without neck, head and tail), for the body's capsule: its centre, radius and
  // length along Z [m].
  engine::Vec3 trunkCenter;
  float trunkRadius = 0.5f, trunkLength = 1;
  float stepVolume = 0.5f;  // footsteps, by size
};

// The model of a kind, at `scale` times its modelled size, whose run cycle covers the ground at
// `runSpeed` [m/s] (made once per kind and parameters).
const CreatureModel& creatureModel(Kind kind, float scale, float runSpeed);

// Makes the models creatureModel will be asked for, those not made yet side by side on the
// main thread's worker pool (each takes milliseconds); called by a scene before it places them.
struct ModelRequest {
  Kind kind;
  float scale, runSpeed;
};
void prepareCreatureModels(std::span<const ModelRequest> models);

}  // namespace content::mission
