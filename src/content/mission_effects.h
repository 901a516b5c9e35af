// Effects of the gameplay scene, made with the curl-noise particles: gun smoke and blood at
// shots, dust behind running dinosaurs and where one falls, the blast and smoke of a planted
// charge, the explosion and fire of a goal's flare. DH_NO_EFFECTS=1 leaves them all out (to
// measure what they cost).
#pragma once

namespace engine {
class Object;
}

namespace content {

// The scene's effects, kept by the player (whose children hold the weapons): four effects taken
// from the particle registry when the player starts and given back when it goes.
void addMissionEffects(engine::Object& player);
// Dust behind `creature` while it runs and a cloud where it falls when it dies; `length` is its
// trunk capsule's length [world units] (the puffs' size follows it).
void addCreatureEffects(engine::Object& creature, float length);
// A blast and a smoking crater where the player plants the charge of `bombPoint` (the point
// switches itself off then, its map marker already off).
void addChargeBlast(engine::Object& bombPoint);
// An explosion when `flare` is first switched on, then flames at its tip.
void addFlareFire(engine::Object& flare);

}  // namespace content
