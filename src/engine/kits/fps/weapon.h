#pragma once

#include <cstdint>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/behaviour.h"

namespace engine::fps {

// Weapon: a hit-scan gun. Fires along its aim object's forward (the camera) with a random
// spread cone; each shot damages the CreatureDamage (or PlayerVitals) of what it hits.
class Weapon : public Behaviour {
 public:
  std::string weaponName;
  bool owned = false;  // the player has it (bought or handed out)
  // A spare (a kit's own sidearm) steps back when the player owns the weapon that replaces
  // it: not carried then, so the weapon cycle never holds two of a kind.
  Ref<Weapon> replacedBy;
  // A scope: aiming zooms the view this many times (1: open sights, no zoom).
  float scopeZoom = 1;
  // The player has it at hand in this mission: the weapon list clears it at start for weapons
  // not owned; mission scripts may set it (a forced sniper rifle).
  bool carried = true;
  float damage = 34;    // per shot
  float range = 250;    // [world units]
  float spread = 1.0f;  // half-angle of the cone [degrees]
  float fireRate = 5;   // shots per second [Limit: > 0]
  int pellets = 1;      // rays per shot (shotguns)
  int magazineSize = 30;
  int ammo = 30;                   // loaded rounds
  int reserveAmmo = 120;           // rounds left to load
  float reloadTime = 1.5f;         // [s]
  uint32_t hitMask = 0xffffffffu;  // layers shots can hit
  Ref<Object> aim;                 // the ray's origin and direction (default: this object)
  audio::AudioClipRef fireClip, reloadClip, emptyClip, hitClip;
  // What a shot looks like in the hand: `model` kicks back by `kick` (and up by `kickPitch`
  // degrees) and settles again; `muzzleFlash` shows for `flashTime`. Both optional.
  Ref<Object> model, muzzleFlash;
  float kick = 0.05f;       // [world units]
  float kickPitch = 4.0f;   // [degrees]
  float flashTime = 0.05f;  // [s]

  bool reloading() const { return reloadLeft_ > 0; }
  // How far the reload has come [0, 1] (0 when not reloading).
  float reloadProgress() const;
  // One trigger pull at the frame's time: fires when loaded, not reloading and the rate
  // allows. The shot that empties the magazine starts a reload (as does pulling on an empty
  // one). Returns whether a shot was fired.
  bool fire();
  // Starts a reload when rounds are missing and some are left.
  void reload();
  // What the last shot hit: its object's name ("" for nothing) and the zone of the creature's
  // body it struck ("" where it had no hitbox).
  const std::string& lastHit() const { return lastHit_; }
  // Where the last shot's ray met what it struck (a hit zone or a collider), with the ray's
  // direction; meaningful while lastHit() is not empty.
  Vec3 lastHitPoint() const { return lastHitPoint_; }
  Vec3 lastHitDirection() const { return lastHitDir_; }
  const std::string& lastZone() const { return lastZone_; }
  int shotsFired() const { return shots_; }
  // Shots that struck a creature, and those of them that struck its head (a shot of several
  // pellets counts once).
  int creatureHits() const { return creatureHits_; }
  int headHits() const { return headHits_; }
  // The scaled time of the last shot that struck a creature (-inf before any).
  double lastCreatureHitTime() const { return lastCreatureHit_; }
  // The kick still in the model: 1 right after a shot, 0 once settled.
  float recoil() const { return recoil_; }

  void onUpdate() override;
  void onDisable() override;
  std::string summary() const override;
  const OperationTable* operations() const override;

 private:
  void showShot();
  double nextShot_ = 0;
  double lastCreatureHit_ = -1e30;
  float reloadLeft_ = 0, recoil_ = 0, flashLeft_ = 0;
  int shots_ = 0, creatureHits_ = 0, headHits_ = 0;
  std::string lastHit_, lastZone_;
  Vec3 lastHitPoint_, lastHitDir_;
  bool restKnown_ = false;
  Vec3 restPosition_;
  Quat restRotation_;
};

}  // namespace engine::fps
