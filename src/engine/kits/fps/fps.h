// The first-person player kit: the player (walk, run, jump, look), its hit points, an ordered
// weapon list of hit-scan weapons, the creatures' damage component with its death event, the
// creatures that hunt the player, touch controls that also work with a mouse, and the sound
// rule every effect of the kit follows.
//
// Sound rule: effects (shots, reloads, footsteps, hits, deaths, bites) play only while the
// stored int under kMusicSwitchKey is 0; the store is read at every sound, so switching it
// mutes the very next effect.
//
// Ground: the player and the creatures stand on the scene's active terrain (its height sample
// under them) and fall with gravity where there is none below them (off the terrain's edge).
// Contacts: the player and each creature carry a kinematic body and a capsule, so trigger zones
// see them enter.
//
// Sections: sound; ground; touch controls; PlayerVitals; FirstPersonController; Hitbox; Weapon;
// WeaponList; CreatureDamage; movement of creatures; Creature.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/audio/audio.h"
#include "engine/core/behaviour.h"
#include "engine/core/input.h"
#include "engine/render/components.h"
#include "engine/ui/ui.h"

namespace engine::fps {

// ---------------------------------------------------------------------------------------------
// Sound
// ---------------------------------------------------------------------------------------------
inline constexpr const char* kMusicSwitchKey = "MusicHandler";

// Whether the kit's effects are silent now (the stored switch is not 0).
bool effectsMuted();
// Plays `clip` once on `source` unless effects are muted or either is missing; returns whether
// it played. Every effect of the kit goes through here.
bool playEffect(audio::AudioSource* source, const audio::AudioClipRef& clip, float volume = 1.0f);
// How many effects played / were held back by the switch in this process (for tests and the
// scene dump).
int effectsPlayed();
int effectsMutedCount();

// ---------------------------------------------------------------------------------------------
// Ground
// ---------------------------------------------------------------------------------------------
// Height of the ground under a world position: the active terrain's surface there, or nothing
// when there is no terrain or the position lies outside it.
bool groundHeight(Vec3 worldPosition, float& height);

// ---------------------------------------------------------------------------------------------
// Touch controls (retained UI widgets; a mouse drives them like a finger)
// ---------------------------------------------------------------------------------------------
// An on-screen stick: pressing and dragging inside gives a direction in [-1, 1]^2 (x right,
// y up), zero when released.
class TouchStick : public ui::Selectable {
 public:
  Vec2 value() const { return value_; }
  void pointerDown(Vec2 p, const ui::Rect& r) override { pointerDrag(p, r); }
  void pointerDrag(Vec2 p, const ui::Rect& r) override;
  void pointerUp(Vec2 p, const ui::Rect& r, bool inside) override;
  void onDisable() override;
  void draw(gui::DrawList& list, const ui::Rect& r, float scale) override;
  std::string summary() const override;

 private:
  Vec2 value_{};
};

// A look area: dragging across it turns the view; lookDelta() is this frame's drag [pixels].
class TouchLookArea : public ui::Selectable {
 public:
  Vec2 takeDelta();  // the drag since the last call [pixels, y up]
  void pointerDown(Vec2 p, const ui::Rect& r) override;
  void pointerDrag(Vec2 p, const ui::Rect& r) override;
  void pointerUp(Vec2 p, const ui::Rect& r, bool inside) override;

 private:
  Vec2 last_{}, delta_{};
  bool dragging_ = false;
};

// A button that reports being held (fire) and being pressed this frame (jump, reload).
class TouchButton : public ui::Selectable {
 public:
  bool held() const { return pressed(); }
  // True once after each press.
  bool takePress();
  void pointerDown(Vec2 p, const ui::Rect& r) override;
  void pointerUp(Vec2 p, const ui::Rect& r, bool inside) override;

 private:
  bool pressedOnce_ = false;
};

// Put on the object that holds the touch controls: they show only while the input says so
// (Input::touchControlsShown: touch in use, or the player's setting). Hidden controls neither
// draw nor take presses, so a mouse click there reaches the view; the object itself stays
// active (others read that as "in play").
class TouchControls : public Behaviour {
 public:
  bool shown() const { return shown_; }
  void onStart() override;
  void onUpdate() override;
  std::string summary() const override;

 private:
  void show(bool on);
  bool shown_ = true;
};

// A Text that names the controls as the device in use calls them: `format` with {Name} for a
// named button or axis of the input ("FIRE {Fire1}" reads "FIRE LEFT CLICK" with keys and
// mouse, "FIRE RT" with a controller). Follows a change of device or of keys at once.
class ControlsHint : public Behaviour {
 public:
  std::string format;
  void onEnable() override { onUpdate(); }
  void onUpdate() override;
  // `format` with each {Name} replaced by what the player presses for it now.
  static std::string expand(const std::string& format, const Input& in);
};

// ---------------------------------------------------------------------------------------------
// PlayerVitals: the player's hit points.
// ---------------------------------------------------------------------------------------------
class PlayerVitals : public Behaviour {
 public:
  float maxHitPoints = 100;
  float hitPoints = 100;  // current [0, maxHitPoints]
  audio::AudioClipRef hurtClip, deathClip;
  // Raised once, when a hit takes the points from above 0 to 0.
  ui::Event<> onDeath;

  bool dead() const { return hitPoints <= 0; }
  // Takes `amount` (>= 0; other values are ignored) off the points, held at 0.
  void TakeDamage(float amount);
  // The scaled time of the last hit that took points (-inf before any).
  double lastDamageTime() const { return lastDamage_; }
  std::string summary() const override;
  const OperationTable* operations() const override;

 private:
  double lastDamage_ = -1e30;
};

// ---------------------------------------------------------------------------------------------
// DamageFlash: a full-screen UI graphic that flashes red when `vitals` take a hit and fades
// over `fadeTime`; while the points are below `lowShare` of the maximum a faint red stays.
// ---------------------------------------------------------------------------------------------
class DamageFlash : public ui::Graphic {
 public:
  DamageFlash() {
    color = Color(0.75f, 0.02f, 0.02f, 1);
    raycastTarget = false;
  }
  Ref<PlayerVitals> vitals;
  float flashAlpha = 0.45f, fadeTime = 0.5f;  // [s]
  float lowShare = 0.3f, lowAlpha = 0.15f;
  // The red's opacity this frame (0 = nothing drawn).
  float alpha() const;
  void draw(gui::DrawList& list, const ui::Rect& r, float scale) override;
};

// ---------------------------------------------------------------------------------------------
// FirstPersonController: walks (Horizontal / Vertical, or the stick), runs (Run, or the
// run button), jumps (Jump or the jump button), looks (Mouse X / Mouse Y, the controller's
// Look X / Look Y, or the look area).
// Turning is about the player's vertical axis; pitch is on `head` (the camera's object).
// Once the PlayerVitals next to it are gone the controls stop and the view sinks to the ground
// (the weapon list stops firing too).
// ---------------------------------------------------------------------------------------------
class FirstPersonController : public Behaviour {
 public:
  float walkSpeed = 4.0f;        // [world units/s]
  float runSpeed = 7.5f;         // [world units/s]
  float jumpSpeed = 5.5f;        // upward speed of a jump [world units/s]
  float gravity = 18.0f;         // [world units/s^2]
  float lookSpeed = 1.0f;        // degrees per unit of "Mouse X"/"Mouse Y" (0.1 per pixel)
  float touchLookSpeed = 0.25f;  // degrees per pixel dragged on the look area
  float stickTurnSpeed = 180.0f;  // [degrees/s] with "Look X" at 1 (the right stick held over)
  float stickPitchSpeed = 120.0f; // [degrees/s] with "Look Y" at 1
  // Looking through a scope (the weapon list's zoom above 1): look speed times this, on top of
  // the zoom's own narrowing of the view.
  float scopeLookScale = 0.5f;
  float pitchLimit = 80.0f;      // [degrees]
  bool invertY = false;          // the mouse's up looks down (the look area is never inverted)
  float stepInterval = 0.45f;    // between footsteps at walking speed [s]
  Ref<Object> head;              // the camera's object (pitch)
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
  bool mouseLook_ = true;
  float fall_ = 0;       // 0 standing .. 1 lying, once the player's vitals are gone
  float eyeHeight_ = 0;  // the head's height while standing
  Vec3 velocity_{};
  bool grounded_ = false;
  float pitch_ = 0, stepTimer_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Hitbox: one zone of a creature's body, a capsule along its object's forward (usually on a
// bone, so it follows the pose); a shot that strikes it deals the weapon's damage times
// `damageMultiplier` to the CreatureDamage above it. Shots test hitboxes themselves, beside the
// physics ray: many zones move every frame, and as colliders each would cost every physics step.
// ---------------------------------------------------------------------------------------------
class Hitbox : public Behaviour {
 public:
  std::string zone = "Body";  // "Head" counts as a head shot
  float damageMultiplier = 1;
  float radius = 0.5f;  // [units of its object; scaled with it]
  float length = 0;     // between the centres of the end caps, centred on the object

  // Where a ray (unit direction) first meets the capsule: the distance along it, or a negative
  // number for a miss.
  float raycast(Vec3 origin, Vec3 direction, float maxDistance) const;
  // The enabled hitboxes of the scene.
  static const std::vector<Hitbox*>& live();
  void onEnable() override;
  void onDisable() override;
  std::string summary() const override;
};

// ---------------------------------------------------------------------------------------------
// Weapon: a hit-scan gun. Fires along its aim object's forward (the camera) with a random
// spread cone; each shot damages the CreatureDamage (or PlayerVitals) of what it hits.
// ---------------------------------------------------------------------------------------------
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
  bool Fire();
  // Starts a reload when rounds are missing and some are left.
  void Reload();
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

// ---------------------------------------------------------------------------------------------
// WeaponList: the player's weapons in order; the current one is shown, the others hidden.
// Fire1 (or the fire button) fires it, Reload (or the reload button) reloads, NextWeapon / the
// switch button takes the next weapon that is owned and carried. With a scoped weapon, Fire2
// held (the right mouse button) or the aim button (a toggle) raises the sights: `camera`
// zooms in by the weapon's scopeZoom and the weapon's model is put away while the view is
// zoomed; switching weapons, reloading or falling lowers them.
// ---------------------------------------------------------------------------------------------
class WeaponList : public Behaviour {
 public:
  std::vector<Ref<Weapon>> weapons;
  int firstWeapon = 0;  // index taken up when the mission starts
  Ref<TouchButton> fireButton, reloadButton, switchButton, aimButton;
  Ref<render::Camera> camera;
  float zoomSpeed = 10;  // how quickly the view follows the sights [1/s]

  // The sights are up / the view's zoom now (1 = none).
  bool aiming() const { return aiming_; }
  float zoom() const { return zoom_; }

  int current() const { return current_; }
  Weapon* currentWeapon() const;
  // Takes up weapon i when it is carried; false otherwise (nothing changes).
  bool Select(int i);
  // The next carried weapon after the current one, wrapping.
  void NextWeapon();

  void onStart() override;
  void onUpdate() override;
  void onDisable() override;
  std::string summary() const override;
  const OperationTable* operations() const override;

 private:
  static bool trigger(const Input& in);
  void updateSights(const Input& in, Weapon* w, bool alive);
  int current_ = -1;
  bool aiming_ = false, aimToggled_ = false;
  float zoom_ = 1;
  float baseFov_ = 0;  // the camera's own field of view while zoomed (0: not zoomed)
};

// ---------------------------------------------------------------------------------------------
// Crosshair: fine sights at the centre of its rectangle (four short strokes round a gap and a
// dot), small enough not to hide a raptor at 60 m; hidden while `list` looks through a scope.
// ---------------------------------------------------------------------------------------------
class Crosshair : public ui::Graphic {
 public:
  Crosshair() {
    color = Color(1, 1, 1, 0.85f);
    raycastTarget = false;
  }
  Ref<WeaponList> list;
  float gap = 4, stroke = 6, thickness = 1.5f;  // [canvas units]
  void draw(gui::DrawList& list, const ui::Rect& r, float scale) override;
};

// ---------------------------------------------------------------------------------------------
// ScopeOverlay: while `list` looks through a scope, the view through its glass: dark round the
// circle, fine cross hairs with range marks inside. Put it over the whole display.
// ---------------------------------------------------------------------------------------------
class ScopeOverlay : public ui::Graphic {
 public:
  ScopeOverlay() {
    color = Color(0.02f, 0.02f, 0.02f, 1);
    raycastTarget = false;
  }
  Ref<WeaponList> list;
  // Whether it draws this frame (the zoom has come most of the way).
  bool showing() const;
  void draw(gui::DrawList& list, const ui::Rect& r, float scale) override;
};

// ---------------------------------------------------------------------------------------------
// HitMarker: a UI graphic (put it over the crosshair) that flashes a small cross for `showTime`
// each time the current weapon of `list` strikes a creature.
// ---------------------------------------------------------------------------------------------
class HitMarker : public ui::Graphic {
 public:
  HitMarker() {
    color = Color(1, 1, 1, 0.95f);
    raycastTarget = false;
  }
  Ref<WeaponList> list;
  float showTime = 0.15f;  // [s]
  // Whether the cross shows this frame.
  bool showing() const;
  void draw(gui::DrawList& list, const ui::Rect& r, float scale) override;
};

// ---------------------------------------------------------------------------------------------
// CreatureDamage: a creature's hit points and its death event.
// ---------------------------------------------------------------------------------------------
class CreatureDamage : public Behaviour {
 public:
  float hitPoints = 100;
  audio::AudioClipRef hitClip, deathClip;
  // Raised once per creature: when a hit takes the points from above 0 to 0 or below. Scene
  // content binds operations of other objects to it (kill counters).
  ui::Event<> onDeath;

  bool dead() const { return hitPoints <= 0; }
  // Takes `amount` off the points (non-finite or negative amounts are ignored). Returns
  // whether this hit killed the creature.
  bool ApplyDamage(float amount);
  int hitsTaken() const { return hits_; }
  std::string summary() const override;
  const OperationTable* operations() const override;

 private:
  int hits_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Movement of creatures: how a creature gets towards a point. The default goes straight over
// the terrain; a navigation agent can take its place.
// ---------------------------------------------------------------------------------------------
class CreatureMover {
 public:
  virtual ~CreatureMover() = default;
  // Moves `body` towards `target` by at most speed * dt, turning it to face its way.
  virtual void moveTowards(Transform& body, Vec3 target, float speed, float dt) = 0;
  virtual void stop(Transform& body) { (void)body; }
};

// Straight towards the target, standing on the terrain (height sampled under it).
class StraightMover : public CreatureMover {
 public:
  float turnSpeed = 360;  // [degrees/s]
  void moveTowards(Transform& body, Vec3 target, float speed, float dt) override;
};

// Over the nav mesh: a navigation agent on the creature's object walks it while the engine's
// navigation has a mesh and the creature stands on it; straight over the terrain otherwise
// (before the mesh is built, or off it).
class NavMover : public CreatureMover {
 public:
  explicit NavMover(float radius = 0.5f) : radius_(radius) {}
  void moveTowards(Transform& body, Vec3 target, float speed, float dt) override;
  void stop(Transform& body) override;
  bool usingNav() const { return usingNav_; }

 private:
  float radius_;
  StraightMover straight_;
  Vec3 lastTarget_{};
  int offMeshCalls_ = 0;
  bool hasTarget_ = false, usingNav_ = false;
};

// Makes the mover of new creatures (default: StraightMover). Set once at set-up.
using MoverFactory = std::function<std::unique_ptr<CreatureMover>()>;
void setMoverFactory(MoverFactory f);
std::unique_ptr<CreatureMover> makeMover();

// ---------------------------------------------------------------------------------------------
// Creature: notices the player (tag "Player") within noticeRange, runs at them and bites when
// close. A wounded creature charges from any distance, `woundedSpeedFactor` times faster.
// Plays the states "Idle", "Run" (or "Move"), "Attack", "Hit" (a moment after each hit it
// survives), "Die" and, when `roarsBeforeCharge`, "Roar" (standing) before its first charge,
// on its Animation when it has them. Its animation's "Footstep" events play `stepClip`; one
// coming at the player from behind gives a warning call once within warningRange.
// Needs a CreatureDamage on the same object.
// ---------------------------------------------------------------------------------------------
class Creature : public Behaviour {
 public:
  enum class State { Idle, Chase, Attack, Dead };
  float noticeRange = 60;    // [world units]
  float attackRange = 2.5f;  // [world units]
  float runSpeed = 6;        // [world units/s]
  float biteDamage = 10;
  float biteInterval = 1.2f;  // [s]
  // Noticed creatures chase until the player is this much further away than noticeRange.
  float loseRange = 30;
  float woundedSpeedFactor = 1.2f;
  float warningRange = 14;  // [world units]
  bool roarsBeforeCharge = false;
  audio::AudioClipRef biteClip, roarClip, stepClip, warningClip;
  bool wounded() const { return wounded_; }

  State state() const { return state_; }
  const char* stateName() const;
  // The hunt is over (a mission has ended): from now on it stands where it is, neither chasing
  // nor biting. It can still be killed.
  void standDown();
  bool stoodDown() const { return stoodDown_; }
  CreatureMover& mover();
  void setMover(std::unique_ptr<CreatureMover> m) { mover_ = std::move(m); }

  // An animation event: a foot comes down (volume [0, 1]).
  void Footstep(float volume);
  void onStart() override;
  void onUpdate() override;
  std::string summary() const override;
  const OperationTable* operations() const override;

 private:
  void enter(State s);
  void playAnim(const char* name, float fade = 0.2f);
  // The state's own clip ("Run" while chasing, ...).
  const char* clipOf(State s) const;
  void reactToHits();
  void warnFromBehind(const Object& player, float dist);
  State state_ = State::Idle;
  std::unique_ptr<CreatureMover> mover_;
  Ref<Object> target_;
  Ref<PlayerVitals> targetVitals_;  // the target's, looked up when the target changes
  float biteTimer_ = 0;
  int hitsSeen_ = 0;
  float hitLeft_ = 0, roarLeft_ = 0;  // [s]
  bool wounded_ = false, roared_ = false, warned_ = false, stoodDown_ = false;
};

}  // namespace engine::fps
