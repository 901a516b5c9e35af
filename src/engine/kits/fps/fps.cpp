/*
 * Runs the play of a first-person shooter: input becomes looking, walking and shooting, shots land
 * on creatures, and creatures notice, chase and bite back. The weapon list picks one weapon and
 * pulls its trigger; the weapon tests rays against physics and the live hitboxes, then passes
 * damage to the creature's or the player's points. Death is not pushed to the creature's behaviour
 * or the controller: they read the points in their own updates. The screen overlays likewise read
 * the weapon list and the vitals when drawn. Sounds go through one mute-aware function, and
 * creatures move through a replaceable mover.
 */
#include "engine/kits/fps/fps.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/core/engine.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/terrain/terrain.h"

namespace engine::fps {

// ---------------------------------------------------------------------------------------------
// Sound
// ---------------------------------------------------------------------------------------------
namespace {
int gPlayed = 0;
int gMuted = 0;
}  // namespace

bool effectsMuted() {
  Engine* e = Engine::current();
  // Without a current engine there is no store to ask, and effects count as unmuted.
  return e && e->store().getInt(kMusicSwitchKey) != 0;
}

bool playEffect(audio::AudioSource* source, const audio::AudioClipRef& clip, float volume) {
  // Tested before the mute switch, so gMuted counts just the sounds that would otherwise have
  // played.
  if (!source || !clip) return false;
  if (effectsMuted()) {
    ++gMuted;
    return false;
  }
  source->playOneShot(clip, volume);
  ++gPlayed;
  return true;
}

int effectsPlayed() {
  return gPlayed;
}
int effectsMutedCount() {
  return gMuted;
}

// ---------------------------------------------------------------------------------------------
// Ground
// ---------------------------------------------------------------------------------------------
bool groundHeight(Vec3 p, float& height) {
  Terrain* t = Terrain::activeTerrain();
  if (!t || !t->terrainData) return false;
  Vec2 n = t->normalizedPosition(p);
  // Outside the terrain `height` is left as it was, so callers must test the result first. The
  // player then goes on falling, and a creature moved straight keeps its present y.
  if (n.x < 0 || n.x > 1 || n.y < 0 || n.y > 1) return false;
  // The sample is relative to the terrain's own base: 3 on a terrain placed at y = 10 gives 13.
  height = t->position().y + t->sampleHeight(p);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Touch controls
// ---------------------------------------------------------------------------------------------
void TouchStick::pointerDrag(Vec2 p, const ui::Rect& r) {
  Vec2 c = r.center();
  // The value is the offset from the centre in units of half the shorter side, cut to length 1. In
  // a 200 by 200 rectangle a point 50 right and 100 up gives (0.5, 1), length 1.118, which becomes
  // about (0.447, 0.894). The floor of 1 keeps a collapsed rectangle from dividing by zero.
  float radius = std::max(1.0f, std::min(r.width, r.height) * 0.5f);
  Vec2 v{(p.x - c.x) / radius, (c.y - p.y) / radius};  // screen y runs down
  float len = v.length();
  if (len > 1) v = v / len;
  value_ = v;
}

void TouchStick::pointerUp(Vec2, const ui::Rect&, bool) {
  value_ = {};
}

void TouchStick::onDisable() {
  Selectable::onDisable();
  // The controller reads the value without asking whether the stick is enabled, so one disabled in
  // mid-drag would otherwise keep the player walking.
  value_ = {};
}

void TouchStick::draw(gui::DrawList& list, const ui::Rect& r, float scale) {
  (void)scale;
  float knob = std::min(r.width, r.height) * 0.35f;
  Vec2 c = r.center();
  // The knob travels half of what the rectangle leaves free, so at full value its edge just meets
  // the rectangle's edge: with a width of 200 and a knob of 70 it moves at most 65 from the
  // centre.
  Vec2 k{c.x + value_.x * (r.width - knob) * 0.5f, c.y - value_.y * (r.height - knob) * 0.5f};
  list.rect({k.x - knob * 0.5f, k.y - knob * 0.5f, knob, knob}, Color(1, 1, 1, 0.55f));
}

std::string TouchStick::summary() const {
  return fmt::format("value={:.2f},{:.2f}", value_.x, value_.y);
}

Vec2 TouchLookArea::takeDelta() {
  // Reading empties the sum, so a drag turns the view once however many drag events came between
  // two frames. The controller takes it even while controls are off, so that movement is not saved
  // up for later.
  Vec2 d = delta_;
  delta_ = {};
  return d;
}

void TouchLookArea::pointerDown(Vec2 p, const ui::Rect&) {
  last_ = p;
  dragging_ = true;
}

void TouchLookArea::pointerDrag(Vec2 p, const ui::Rect&) {
  // A drag without a press before it starts from its own point, so it adds nothing instead of a
  // jump from an old position.
  if (!dragging_) {
    last_ = p;
    dragging_ = true;
  }
  // y is flipped here, so dragging up counts as positive and the controller subtracts it from the
  // pitch.
  delta_ += Vec2{p.x - last_.x, last_.y - p.y};
  last_ = p;
}

void TouchLookArea::pointerUp(Vec2, const ui::Rect&, bool) {
  dragging_ = false;
}

bool TouchButton::takePress() {
  // A press stays latched until it is asked for, so one that falls between two updates is not
  // lost; the exchange clears it, so it acts once.
  return std::exchange(pressedOnce_, false);
}
void TouchButton::pointerDown(Vec2, const ui::Rect&) {
  pressedOnce_ = true;
}
// Release leaves the latch set on purpose: a quick tap that ends before the next update still
// counts.
void TouchButton::pointerUp(Vec2, const ui::Rect&, bool) {}

void TouchControls::onStart() {
  // The widgets may start in either state, so the wanted one is applied here without comparing.
  // From then on onUpdate calls show just when the wish changes.
  shown_ = !input().touchControlsShown();
  show(!shown_);
}

void TouchControls::onUpdate() {
  const bool want = input().touchControlsShown();
  if (want != shown_) show(want);
}

void TouchControls::show(bool on) {
  shown_ = on;
  // Both kinds are switched: selectables take the touches, graphics do the drawing. A stick
  // switched off also drops its value in its onDisable.
  for (auto* s : object().getComponentsInChildren<ui::Selectable>(true)) s->setEnabled(on);
  for (auto* g : object().getComponentsInChildren<ui::Graphic>(true)) g->setEnabled(on);
}

std::string TouchControls::summary() const {
  return fmt::format("shown={}", shown_ ? 1 : 0);
}

std::string ControlsHint::expand(const std::string& format, const Input& in) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    // A '{' with no '}' after it is copied as plain text. In "Press {Jump}!" the braces stand at 6
    // and 11, so the 4 characters between them are looked up and copying goes on at the '!'.
    const size_t end = format[i] == '{' ? format.find('}', i) : std::string::npos;
    if (end == std::string::npos) {
      out += format[i];
      continue;
    }
    out += in.bindingLabel(std::string_view(format).substr(i + 1, end - i - 1));
    i = end;
  }
  return out;
}

void ControlsHint::onUpdate() {
  // Expanded anew each frame from the format, so the text follows a changed binding.
  if (auto* t = getComponent<ui::Text>()) t->text = expand(format, input());
}

// ---------------------------------------------------------------------------------------------
// PlayerVitals
// ---------------------------------------------------------------------------------------------
void PlayerVitals::TakeDamage(float amount) {
  // Once the points are gone further hits are ignored, so a single hit raises onDeath. An amount
  // of 0 passes and plays the hurt sound but leaves lastDamage_ alone, so no red flash starts.
  if (!std::isfinite(amount) || amount < 0 || hitPoints <= 0) return;
  hitPoints = std::max(0.0f, hitPoints - amount);
  if (amount > 0) lastDamage_ = time().time;
  auto* src = getComponent<audio::AudioSource>();
  if (hitPoints <= 0) {
    playEffect(src, deathClip);
    // Invoked as the last step, so nothing here touches this object after a handler has run.
    onDeath.invoke();
  } else {
    playEffect(src, hurtClip);
  }
}

std::string PlayerVitals::summary() const {
  return fmt::format("hp={}", hitPoints);
}

const OperationTable* PlayerVitals::operations() const {
  static const auto t =
      OperationTable::of<PlayerVitals>({{"TakeDamage", &PlayerVitals::TakeDamage}});
  return &t;
}

// ---------------------------------------------------------------------------------------------
// DamageFlash
// ---------------------------------------------------------------------------------------------
float DamageFlash::alpha() const {
  const PlayerVitals* v = vitals.get();
  if (!v) return 0;
  float a = 0;
  const double since = time().time - v->lastDamageTime();
  // The flash fades linearly: with flashAlpha 0.45 and fadeTime 0.5, a hit 0.2 s ago gives 0.45 *
  // (1 - 0.4) = 0.27. Testing fadeTime first also guards the division.
  if (fadeTime > 0 && since >= 0 && since < double(fadeTime))
    a = flashAlpha * (1 - float(since) / fadeTime);
  // The faint red is a floor, not an addition: with lowAlpha 0.15 the flash above wins for the
  // first third of a second, then 0.15 stays.
  if (v->maxHitPoints > 0 && v->hitPoints / v->maxHitPoints < lowShare) a = std::max(a, lowAlpha);
  return mathf::clamp01(a);
}

void DamageFlash::draw(gui::DrawList& dl, const ui::Rect& r, float) {
  const float a = alpha();
  if (a <= 0) return;
  Color c = color * tint;
  c.a *= a;
  dl.rect(r, c);
}

// ---------------------------------------------------------------------------------------------
// FirstPersonController
// ---------------------------------------------------------------------------------------------
void FirstPersonController::onEnable() {
  // Speed from before the controller was disabled must not carry over, or a player switched off in
  // mid-fall would resume at that speed.
  velocity_ = {};
}

void FirstPersonController::onDisable() {
  // updateCursor does not run while this is disabled, so a cursor held by it has to be let go
  // here.
  if (lockCursor) app().cursorLocked = false;
}

namespace {
// Whether this frame's mouse press landed on an on-screen control (pause, a dialog's button):
// such a press is the control's. The look area is the view itself, not a control.
bool mouseOnControl() {
  auto* uiSys = ui::system();
  ui::Selectable* s = uiSys ? uiSys->pressedOn(0) : nullptr;
  return s && !dynamic_cast<TouchLookArea*>(s);
}
}  // namespace

void FirstPersonController::updateCursor() {
  if (!lockCursor) return;
  if (!inputEnabled) {
    app().cursorLocked = false;
    return;
  }
  Input& in = input();
  if (in.getKeyDown("escape")) mouseLook_ = false;
  // A click on the view takes the cursor again: on the look area, or anywhere that is not an
  // on-screen control.
  if (!mouseLook_ &&
      ((lookArea && lookArea->pressed()) || (in.getKeyDown("mouse 0") && !mouseOnControl())))
    mouseLook_ = true;
  const bool alt = in.getKey("left alt") || in.getKey("right alt");
  // mouseLook_ is the lasting wish, cursorLocked the outcome for this frame. Alt, a stopped clock
  // or an interruption frees the cursor without clearing the wish, so looking resumes by itself;
  // Escape clears it and a click is needed.
  app().cursorLocked = mouseLook_ && !alt && time().timeScale() > 0 && !app().interrupted;
}

void FirstPersonController::onUpdate() {
  // Mouse movement turns the view only when the cursor was already held as this frame's input
  // came in: movement of the free cursor before it is taken (on the desktop: pointer moves over
  // the window) is not looking.
  const bool wasHeld = app().cursorLocked;
  // Has to come before the dt test: a stopped game has a dt of 0 and must still let the cursor go.
  updateCursor();
  const float dt = time().deltaTime;
  if (dt <= 0) return;
  Input& in = input();
  // A fallen player no longer looks, walks or jumps; the view sinks to the ground and tilts.
  const auto* vitals = getComponent<PlayerVitals>();
  const bool alive = !vitals || !vitals->dead();
  const bool controls = alive && inputEnabled;

  // Look: the mouse while it is held for looking (always when the cursor is not managed).
  const bool mouse = controls && (!lockCursor || (wasHeld && app().cursorLocked));
  // Mouse movement is already an amount for this frame, so it is not multiplied by dt. The stick
  // below gives a rate: 180 degrees/s at a dt of 0.02 turns 3.6 degrees.
  float yaw = mouse ? in.getAxis("Mouse X") * lookSpeed : 0.0f;
  float pitchDelta = mouse ? -in.getAxis("Mouse Y") * lookSpeed : 0.0f;
  if (invertY) pitchDelta = -pitchDelta;
  // The controller's look stick turns at a rate (its own invert is in the input's settings).
  if (alive) {
    yaw += in.getAxis("Look X") * stickTurnSpeed * dt;
    pitchDelta -= in.getAxis("Look Y") * stickPitchSpeed * dt;
  }
  if (auto* area = lookArea.get()) {
    Vec2 d = area->takeDelta();
    if (controls) {
      yaw += d.x * touchLookSpeed;
      pitchDelta -= d.y * touchLookSpeed;
    }
  }
  // Applied to the sum, so mouse, stick and touch all slow down alike behind a scope.
  if (const auto* l = getComponent<WeaponList>(); l && l->zoom() > 1.01f) {
    yaw *= scopeLookScale;
    pitchDelta *= scopeLookScale;
  }
  if (yaw != 0) transform().rotate(Vec3::up(), yaw, Space::World);
  // Pitch is kept as a number and written whole onto the head, not turned step by step, so the
  // clamp holds and the view cannot tip over backwards.
  pitch_ = mathf::clamp(pitch_ + pitchDelta, -pitchLimit, pitchLimit);
  if (Object* h = head.get()) {
    // While standing, the head's height is read anew each frame, so a fall starts from wherever it
    // is then. Once fall_ has left 0 the height is frozen, because the lerp below overwrites the
    // position it was read from.
    if (fall_ == 0) eyeHeight_ = h->transform().localPosition().y;
    // The fall takes 0.7 s: at a dt of 0.07 fall_ grows by 0.1 and the head rolls 2.8 degrees
    // further, up to 28.
    if (!alive) fall_ = mathf::moveTowards(fall_, 1, dt / 0.7f);
    h->transform().setLocalEulerAngles({pitch_, 0, 28 * fall_});
    if (fall_ > 0) {
      Vec3 lp = h->transform().localPosition();
      lp.y = mathf::lerp(eyeHeight_, 0.3f, fall_);
      h->transform().setLocalPosition(lp);
    }
  }

  // Walk and run.
  Vec2 move{in.getAxis("Horizontal"), in.getAxis("Vertical")};
  if (auto* s = stick.get()) move += s->value();
  if (!controls) move = {};
  // Forward and right together, (1, 1), become (0.707, 0.707), so diagonal walking is no faster.
  // Shorter stick values keep their length and walk slowly.
  if (move.length() > 1) move = move / move.length();
  bool run = in.getButton("Run") || (runButton && runButton->held());
  float speed = run ? runSpeed : walkSpeed;
  Vec3 fwd = transform().forward();
  fwd.y = 0;
  fwd = fwd.normalized();
  Vec3 right = Vec3::cross(Vec3::up(), fwd);
  Vec3 planar = (right * move.x + fwd * move.y) * speed;
  velocity_.x = planar.x;
  velocity_.z = planar.z;

  // Jump and fall.
  bool jump = (in.getButtonDown("Jump") || (jumpButton && jumpButton->takePress())) && controls;
  // grounded_ is still last frame's answer here. The jump button's press is taken before the
  // controls are tested, so a tap made while they are off is not kept for later. With a speed of
  // 5.5 and a gravity of 18 a jump rises about 0.84 and lasts about 0.6 s on level ground.
  if (grounded_ && jump) velocity_.y = jumpSpeed;
  velocity_.y -= gravity * dt;
  Vec3 p = transform().position() + velocity_ * dt;
  float ground = 0;
  grounded_ = false;
  // Gravity pulls even a standing player slightly under the ground each frame, and this sets them
  // back on it, which is what keeps grounded_ true. Off the terrain the test fails and the fall
  // goes on.
  if (groundHeight(p, ground) && p.y <= ground) {
    p.y = ground;
    velocity_.y = 0;
    grounded_ = true;
  }
  transform().setPosition(p);

  // Footsteps.
  if (grounded_ && move.sqrLength() > 0.01f) {
    // The timer runs down faster at speed: running at 7.5 against walking at 4 takes off 1.875 *
    // dt, so an interval of 0.45 s shrinks to 0.24 s.
    stepTimer_ -= dt * (speed / walkSpeed);
    if (stepTimer_ <= 0) {
      stepTimer_ = stepInterval;
      playEffect(getComponent<audio::AudioSource>(), footstepClip, 0.5f);
    }
  }
}

std::string FirstPersonController::summary() const {
  Vec3 p = transform().position();
  return fmt::format("pos={:.1f},{:.1f},{:.1f} grounded={} invertY={}", p.x, p.y, p.z,
                     grounded_ ? 1 : 0, invertY ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// Hitbox
// ---------------------------------------------------------------------------------------------
namespace {
std::vector<Hitbox*>& hitboxes() {
  static std::vector<Hitbox*> list;
  return list;
}
// Objects are gone without their disable calls when an engine is torn down: the list is kept
// per engine.
Engine* gHitboxEngine = nullptr;
// The list is reached through here, never directly, so pointers left from an earlier engine are
// dropped before anyone follows them.
std::vector<Hitbox*>& hitboxesNow() {
  if (gHitboxEngine != Engine::current()) {
    hitboxes().clear();
    gHitboxEngine = Engine::current();
  }
  return hitboxes();
}

// Nearest t >= 0 where origin + dir * t lies on the sphere, or -1.
float raySphere(Vec3 o, Vec3 d, Vec3 c, float r) {
  // Solves t*t + 2*b*t + cc = 0, which needs `d` to be of length 1. cc above 0 means the origin is
  // outside, and b above 0 that the ray points away. From 5 units in front of a sphere of radius
  // 1: b = -5, cc = 24, disc = 1, so t = 4. An origin inside gives a negative near root, raised to
  // 0.
  const Vec3 m = o - c;
  const float b = Vec3::dot(m, d), cc = Vec3::dot(m, m) - r * r;
  if (cc > 0 && b > 0) return -1;
  const float disc = b * b - cc;
  if (disc < 0) return -1;
  return std::max(0.0f, -b - std::sqrt(disc));
}
}  // namespace

const std::vector<Hitbox*>& Hitbox::live() {
  return hitboxesNow();
}
void Hitbox::onEnable() {
  // The list holds plain pointers and owns nothing, so each box that joins here has to leave again
  // in onDisable.
  hitboxesNow().push_back(this);
}
void Hitbox::onDisable() {
  auto& l = hitboxesNow();
  l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

// The zone is a capsule along the object's forward axis, with `length` measured between the
// centres of its two end spheres. Spheres and cylinder are tested apart, and the nearest hit
// within maxDistance wins; -1 means a miss. `d` must be of length 1 for the result to be a
// distance. The x scale alone sizes it, so uneven scaling does not stretch it.
float Hitbox::raycast(Vec3 o, Vec3 d, float maxDistance) const {
  const float scale = std::fabs(transform().lossyScale().x);
  const float r = radius * scale;
  const Vec3 axis = transform().forward() * (length * scale);
  const Vec3 a = transform().position() - axis * 0.5f, b = a + axis;
  float best = -1;
  auto take = [&](float t) {
    if (t >= 0 && t <= maxDistance && (best < 0 || t < best)) best = t;
  };
  take(raySphere(o, d, a, r));
  take(raySphere(o, d, b, r));
  // The cylinder between the caps: the ray's nearest approach to the axis within the segment.
  const float len2 = Vec3::dot(axis, axis);
  // With no length the zone is a plain sphere, already tested above, and the axis could not be
  // normalised.
  if (len2 > 1e-12f) {
    const Vec3 n = axis / std::sqrt(len2);
    const Vec3 m = o - a;
    // Taking out the part along n leaves a circle in the plane across the axis: dp and mp are the
    // ray and its origin seen in that plane, and A*t*t + 2*B*t + C = 0 gives the crossing. A near
    // 0 is a ray running along the axis, which the end spheres handle.
    const Vec3 dp = d - n * Vec3::dot(d, n), mp = m - n * Vec3::dot(m, n);
    const float A = Vec3::dot(dp, dp), B = Vec3::dot(mp, dp), C = Vec3::dot(mp, mp) - r * r;
    const float disc = B * B - A * C;
    if (A > 1e-12f && disc >= 0) {
      float t = (-B - std::sqrt(disc)) / A;
      if (t < 0 && C <= 0) t = 0;  // starts inside
      // The equation describes an endless cylinder, so a hit counts just between the two centres.
      // `along` is measured from a, and comparing squares saves a root.
      const float along = Vec3::dot(m + d * t, n);
      if (along >= 0 && along * along <= len2) take(t);
    }
  }
  return best;
}

std::string Hitbox::summary() const {
  return fmt::format("zone={} x{}", zone, damageMultiplier);
}

// ---------------------------------------------------------------------------------------------
// Weapon
// ---------------------------------------------------------------------------------------------
bool Weapon::Fire() {
  // Callers may ask on every frame while the trigger is held: the reload and nextShot_ set the
  // pace. True means that a shot was fired, not that it struck.
  if (reloading()) return false;
  const double now = time().time;
  if (now < nextShot_) return false;
  auto* src = getComponent<audio::AudioSource>();
  if (ammo <= 0) {
    playEffect(src, emptyClip);
    // Pulling an empty trigger uses up a firing interval too, so the click does not sound on every
    // frame. Reload then does nothing if the reserve is empty.
    nextShot_ = now + 1.0 / std::max(0.01f, fireRate);
    Reload();
    return false;
  }
  --ammo;
  ++shots_;
  // fireRate is in shots per second: 4 gives a wait of 0.25 s. The floor of 0.01 avoids a division
  // by zero.
  nextShot_ = now + 1.0 / std::max(0.01f, fireRate);
  playEffect(src, fireClip);
  showShot();

  Object* aimObj = aim ? aim.get() : &object();
  const Vec3 origin = aimObj->transform().position();
  const Quat rot = aimObj->transform().rotation();
  lastHit_.clear();
  bool struck = false, headStruck = false;
  for (int i = 0; i < std::max(1, pellets); ++i) {
    // A direction inside the spread cone about forward.
    Vec2 off = random().insideUnitCircle() * std::tan(spread * mathf::kDeg2Rad);
    // `off` lies in a disc one unit ahead with radius tan(spread), so spread is the cone's half
    // angle: 5 degrees allows offsets up to about 0.087. The direction is normalised because
    // Hitbox::raycast returns t as a distance.
    Vec3 dir = rot * Vec3{off.x, off.y, 1}.normalized();
    RaycastHit hit;
    const bool rayHit =
        physics::raycast(origin, dir, hit, range, hitMask, physics::QueryTriggers::Ignore);
    Object* o = rayHit ? hit.object() : nullptr;
    // A creature's zone nearer than what the physics ray met takes the shot.
    const Hitbox* box = nullptr;
    // Starts at the distance of the physics hit, so a wall in front shields a creature, and
    // shrinks with each closer zone, which leaves the nearest one in `box`.
    float nearest = rayHit ? hit.distance : range;
    for (const Hitbox* h : Hitbox::live()) {
      // Zones are not part of the physics query, so the layer mask has to be applied to them by
      // hand.
      if (!(hitMask & (1u << h->object().layer()))) continue;
      const float t = h->raycast(origin, dir, nearest);
      if (t >= 0 && t <= nearest) nearest = t, box = h;
    }
    if (box) o = &box->object();
    if (!o) continue;
    lastHit_ = o->name();
    lastZone_ = box ? box->zone : std::string();
    lastHitPoint_ = box ? origin + dir * nearest : hit.point;
    lastHitDir_ = dir;
    if (auto* d = o->getComponentInParent<CreatureDamage>()) {
      // Damage can run the creature's onDeath handlers, and one of them may destroy this weapon;
      // the Ref tells afterwards whether members may still be touched.
      Ref<Weapon> self(this);
      // Counted per shot, not per pellet: eight pellets in creatures add one creature hit and at
      // most one head hit, while each still deals its own damage.
      if (!struck) ++creatureHits_;
      struck = true;
      if (lastZone_ == "Head" && !headStruck) ++headHits_;
      headStruck = headStruck || lastZone_ == "Head";
      // A zone scales the damage: 20 with a multiplier of 2.5 takes 50 points. A negative
      // multiplier counts as 0.
      d->ApplyDamage(damage * (box ? std::max(0.0f, box->damageMultiplier) : 1.0f));
      if (!self) return true;  // the hit's handlers took the weapon away
      lastCreatureHit_ = now;
      playEffect(src, hitClip, 0.7f);
    } else if (auto* v = o->getComponentInParent<PlayerVitals>()) {
      v->TakeDamage(damage);
    }
  }
  // The shot that empties the magazine starts the reload at once.
  if (ammo <= 0) Reload();
  return true;
}

float Weapon::reloadProgress() const {
  if (reloadLeft_ <= 0) return 0;
  // Rises from 0 to 1 over the reload: 0.5 s left of 2 s gives 0.75. The value is 0 when no reload
  // is running as well.
  return mathf::clamp01(1 - reloadLeft_ / std::max(0.001f, reloadTime));
}

void Weapon::Reload() {
  if (reloading() || ammo >= magazineSize || reserveAmmo <= 0) return;
  // The floor matters: onUpdate finishes a reload just when reloadLeft_ starts above 0, so with a
  // reloadTime of 0 the rounds would never arrive. They are moved there at the end, not here.
  reloadLeft_ = std::max(0.001f, reloadTime);
  playEffect(getComponent<audio::AudioSource>(), reloadClip);
}

// The kick and the flash of a shot; onUpdate settles them.
void Weapon::showShot() {
  // The rest pose is read once, before the first kick moves the model. Reading it in mid-recoil
  // would make the weapon drift a little with each shot.
  if (Object* m = model.get(); m && !restKnown_) {
    restPosition_ = m->transform().localPosition();
    restRotation_ = m->transform().localRotation();
    restKnown_ = true;
  }
  recoil_ = 1;
  if (Object* f = muzzleFlash.get()) {
    f->setActive(true);
    // Each flash turned a little differently, so a burst does not look like one still image.
    f->transform().setLocalEulerAngles({0, 0, random().range(0.0f, 360.0f)});
    flashLeft_ = flashTime;
  }
}

void Weapon::onUpdate() {
  const float dt = time().deltaTime;
  if (flashLeft_ > 0 && (flashLeft_ -= dt) <= 0)
    if (Object* f = muzzleFlash.get()) f->setActive(false);
  if (recoil_ > 0) {
    // Settles in about a tenth of a second, quicker for fast-firing guns.
    recoil_ = std::max(0.0f, recoil_ - dt * std::max(8.0f, fireRate * 2));
    if (Object* m = model.get(); m && restKnown_) {
      // Squared, so the weapon drops back fast and eases into rest: at a recoil_ of 0.5 a quarter
      // of the kick is left.
      const float k = recoil_ * recoil_;
      m->transform().setLocalPosition(restPosition_ + Vec3{0, 0, -kick * k});
      m->transform().setLocalRotation(restRotation_ * Quat::euler(-kickPitch * k, 0, 0));
    }
  }
  if (reloadLeft_ <= 0) return;
  reloadLeft_ -= time().deltaTime;
  // The reload in the hand: the weapon dips and rolls towards the player, and comes back up.
  if (Object* m = model.get()) {
    if (!restKnown_) {
      restPosition_ = m->transform().localPosition();
      restRotation_ = m->transform().localRotation();
      restKnown_ = true;
    }
    // The sine goes from 0 to 1 and back over the reload, so the dip is deepest at half time. This
    // pose is written after the recoil's and replaces it.
    const float k = std::sin(mathf::kPi * reloadProgress());
    m->transform().setLocalPosition(restPosition_ + Vec3{-0.03f, -0.12f, -0.04f} * k);
    m->transform().setLocalRotation(Quat::euler(18 * k, 0, 35 * k) * restRotation_);
  }
  if (reloadLeft_ > 0) return;
  reloadLeft_ = 0;
  if (Object* m = model.get(); m && restKnown_) {
    m->transform().setLocalPosition(restPosition_);
    m->transform().setLocalRotation(restRotation_);
  }
  // Rounds still in the magazine are kept. With 3 of 30 loaded and 20 in reserve it takes min(27,
  // 20) = 20, which ends at 23 loaded and 0 in reserve.
  int take = std::min(magazineSize - ammo, reserveAmmo);
  ammo += take;
  reserveAmmo -= take;
}

// A weapon put away stops reloading (its rounds stay as they were) and settles at once.
void Weapon::onDisable() {
  reloadLeft_ = 0;
  recoil_ = 0;
  flashLeft_ = 0;
  // onUpdate does not run for a weapon put away, so the flash and the pose it would have settled
  // are settled here.
  if (Object* f = muzzleFlash.get()) f->setActive(false);
  if (Object* m = model.get(); m && restKnown_) {
    m->transform().setLocalPosition(restPosition_);
    m->transform().setLocalRotation(restRotation_);
  }
}

std::string Weapon::summary() const {
  return fmt::format("{} owned={} carried={} ammo={}/{}{}", weaponName, owned ? 1 : 0,
                     carried ? 1 : 0, ammo, reserveAmmo, reloading() ? " reloading" : "");
}

const OperationTable* Weapon::operations() const {
  static const auto t = OperationTable::of<Weapon>({
      {"Fire",
       std::function<void(Weapon&, const Value&)>([](Weapon& w, const Value&) { w.Fire(); })},
      {"Reload", &Weapon::Reload},
  });
  return &t;
}

// ---------------------------------------------------------------------------------------------
// WeaponList
// ---------------------------------------------------------------------------------------------
Weapon* WeaponList::currentWeapon() const {
  // current_ is -1 when no weapon is at hand, so callers must be ready for null.
  if (current_ < 0 || current_ >= int(weapons.size())) return nullptr;
  return weapons[size_t(current_)].get();
}

bool WeaponList::Select(int i) {
  if (i < 0 || i >= int(weapons.size())) return false;
  Weapon* w = weapons[size_t(i)].get();
  if (!w || !w->carried) return false;
  // Another weapon starts with its sights down; choosing the present one again leaves them as they
  // are.
  if (i != current_) aimToggled_ = false;
  current_ = i;
  for (size_t k = 0; k < weapons.size(); ++k)
    if (Weapon* o = weapons[k].get()) {
      o->object().setActive(int(k) == i);
      // updateSights hides the model behind a scope. A weapon changed while zoomed would otherwise
      // come back invisible.
      if (Object* m = o->model.get()) m->setActive(true);
    }
  return true;
}

void WeaponList::NextWeapon() {
  const int n = int(weapons.size());
  // Tries the slots after the present one, wrapping round, and ends with that slot itself: with 4
  // weapons and current_ at 2 the order is 3, 0, 1, 2. An empty list skips the loop, so there is
  // no modulo by zero.
  for (int step = 1; step <= n; ++step)
    if (Select(((current_ < 0 ? 0 : current_) + step) % n)) return;
}

void WeaponList::onStart() {
  // Weapons the player does not own are not carried into the mission.
  for (auto& w : weapons)
    if (w && (!w->owned || (w->replacedBy && w->replacedBy->owned))) w->carried = false;
  // The carried flags have to be settled before this, because Select refuses a weapon that is not
  // carried.
  if (Select(firstWeapon)) return;
  // The first weapon is not at hand: the first one that is, else none shown.
  for (int i = 0; i < int(weapons.size()); ++i)
    if (Select(i)) return;
  for (auto& w : weapons)
    if (w) w->object().setActive(false);
  current_ = -1;
}

// Fire1 held, or pressed and let go within this frame (a slow frame, a quick click); a mouse
// press on an on-screen control is for that control, not the gun.
bool WeaponList::trigger(const Input& in) {
  const bool onControl = mouseOnControl();
  for (const auto* keys : {&in.binding("Fire1"), &in.padBinding("Fire1")})
    for (const std::string& key : *keys) {
      // Just the mouse press belongs to the on-screen control; another key bound to Fire1 still
      // fires.
      if (onControl && key == "mouse 0") continue;
      if (in.getKey(key) || in.getKeyDown(key)) return true;
    }
  return false;
}

void WeaponList::onUpdate() {
  Input& in = input();
  if (in.getButtonDown("NextWeapon") || (switchButton && switchButton->takePress())) NextWeapon();
  Weapon* w = currentWeapon();
  // A mission script took the weapon away: the next one at hand.
  if (w && !w->carried) {
    NextWeapon();
    w = currentWeapon();
    // When nothing else is carried, NextWeapon leaves current_ alone and the same weapon comes
    // back. It is then put away and the list has no current weapon.
    if (w && !w->carried) {
      w->object().setActive(false);
      current_ = -1;
      return;
    }
  }
  const auto* vitals = getComponent<PlayerVitals>();
  const bool alive = !vitals || !vitals->dead();
  // Called even without a usable weapon or with a dead player, so that the zoom still eases out
  // and the camera gets its field of view back.
  updateSights(in, w && w->isActiveAndEnabled() ? w : nullptr, alive);
  if (!w || !w->isActiveAndEnabled() || !alive) return;
  if (in.getButtonDown("Reload") || (reloadButton && reloadButton->takePress())) w->Reload();
  if (trigger(in) || (fireButton && fireButton->held())) w->Fire();
}

// Raises or lowers the sights, zooms the camera towards them and puts the model away while
// the view is zoomed.
void WeaponList::updateSights(const Input& in, Weapon* w, bool alive) {
  if (aimButton && aimButton->takePress()) aimToggled_ = !aimToggled_;
  const bool scoped = w && w->scopeZoom > 1;
  // Reloading drops the toggle, so toggled sights stay down afterwards, while a held Fire2 raises
  // them again by itself.
  if (!scoped || w->reloading() || !alive) aimToggled_ = false;
  aiming_ = scoped && alive && !w->reloading() && (in.getButton("Fire2") || aimToggled_);
  const float target = aiming_ ? w->scopeZoom : 1.0f;
  // Unscaled time lets the sights move at their own pace when the game's clock is slowed. With a
  // zoomSpeed of 10, a dt of 0.02 and a way from 1 to 4, the lerp gives 1.6 and the fixed step
  // 1.64. That step makes zoom_ reach its target exactly, which the restore below waits for.
  const float dt = time().unscaledDeltaTime;
  // Eases in, and never crawls the last bit.
  zoom_ = mathf::moveTowards(mathf::lerp(zoom_, target, mathf::clamp01(dt * zoomSpeed)), target,
                             dt * 2);
  if (render::Camera* cam = camera.get()) {
    // The view's own field of view is read while not zoomed (the settings may change it) and
    // given back when the zoom ends.
    const bool wasZoomed = baseFov_ > 0;
    if (zoom_ > 1.0f) {
      // Taken once at the start of a zoom, and a value above 0 marks the zoom as running. Reading
      // it on each frame would divide an already narrowed view again. A view of 60 degrees at zoom
      // 4 becomes 15.
      if (!wasZoomed) baseFov_ = cam->fieldOfView;
      cam->fieldOfView = baseFov_ / zoom_;
    } else if (wasZoomed) {
      cam->fieldOfView = baseFov_;
      baseFov_ = 0;
    }
  }
  // The model goes away halfway up: at 2.5 for a scopeZoom of 4. ScopeOverlay::showing uses the
  // same threshold, so the overlay appears as the weapon vanishes; change both together.
  if (w && w->scopeZoom > 1)
    if (Object* m = w->model.get()) m->setActive(zoom_ < 1.0f + 0.5f * (w->scopeZoom - 1));
}

void WeaponList::onDisable() {
  aiming_ = aimToggled_ = false;
  zoom_ = 1;
  // The camera and the model outlive this component's updates, so what the zoom changed on them
  // has to be undone here.
  if (render::Camera* cam = camera.get(); cam && baseFov_ > 0) cam->fieldOfView = baseFov_;
  baseFov_ = 0;
  if (Weapon* w = currentWeapon())
    if (Object* m = w->model.get()) m->setActive(true);
}

std::string WeaponList::summary() const {
  Weapon* w = currentWeapon();
  return fmt::format("current={} weapon={}", current_, w ? w->weaponName : "");
}

const OperationTable* WeaponList::operations() const {
  static const auto t = OperationTable::of<WeaponList>({
      {"NextWeapon", &WeaponList::NextWeapon},
      {"Select", std::function<void(WeaponList&, const Value&)>([](WeaponList& l, const Value& v) {
         int i = 0;
         if (convertValue(v, i)) l.Select(i);
       })},
  });
  return &t;
}

// ---------------------------------------------------------------------------------------------
// HitMarker
// ---------------------------------------------------------------------------------------------
bool HitMarker::showing() const {
  const WeaponList* l = list.get();
  const Weapon* w = l ? l->currentWeapon() : nullptr;
  // Asks the current weapon alone, so changing weapons hides the mark of a hit made with the
  // previous one.
  return w && time().time - w->lastCreatureHitTime() < double(showTime);
}

void HitMarker::draw(gui::DrawList& dl, const ui::Rect& r, float scale) {
  if (!showing()) return;
  // Four short strokes around the centre, like an X with its middle left open.
  const Vec2 c = r.center();
  const float inner = 5 * scale, outer = 12 * scale, half = 1.2f * scale;
  for (Vec2 d : {Vec2{1, 1}, Vec2{1, -1}, Vec2{-1, 1}, Vec2{-1, -1}}) {
    // Each d has length sqrt(2), hence the divisions: the strokes run from 5 to 12 scaled units
    // from the centre. n points across the stroke and gives it its thickness.
    const Vec2 n = Vec2{-d.y, d.x} * (half / std::sqrt(2.0f));
    const Vec2 a = c + d * (inner / std::sqrt(2.0f)), b = c + d * (outer / std::sqrt(2.0f));
    dl.polygon({a + n, b + n, b - n, a - n}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, nullptr,
               color * tint);
  }
}

// ---------------------------------------------------------------------------------------------
// Crosshair and ScopeOverlay
// ---------------------------------------------------------------------------------------------
void Crosshair::draw(gui::DrawList& dl, const ui::Rect& r, float scale) {
  if (const WeaponList* l = list.get(); l && l->zoom() > 1.01f) return;
  const Vec2 c = r.center();
  // At least one unit thick, so the strokes do not vanish at a small scale.
  const float g = gap * scale, s = stroke * scale, t = std::max(1.0f, thickness * scale);
  const Color col = color * tint;
  // A thin dark edge keeps the strokes visible against a bright sky.
  const Color edge(0, 0, 0, col.a * 0.45f);
  for (int pass = 0; pass < 2; ++pass) {
    // The dark pass comes first and is one unit larger on each side, so the coloured pass leaves
    // it showing as a rim.
    const float e = pass == 0 ? 1.0f : 0.0f;
    const Color k = pass == 0 ? edge : col;
    dl.rect({c.x - g - s - e, c.y - t * 0.5f - e, s + 2 * e, t + 2 * e}, k);
    dl.rect({c.x + g - e, c.y - t * 0.5f - e, s + 2 * e, t + 2 * e}, k);
    dl.rect({c.x - t * 0.5f - e, c.y - g - s - e, t + 2 * e, s + 2 * e}, k);
    dl.rect({c.x - t * 0.5f - e, c.y + g - e, t + 2 * e, s + 2 * e}, k);
    dl.rect({c.x - t * 0.5f - e, c.y - t * 0.5f - e, t + 2 * e, t + 2 * e}, k);
  }
}

bool ScopeOverlay::showing() const {
  const WeaponList* l = list.get();
  const Weapon* w = l ? l->currentWeapon() : nullptr;
  // w is set just when l is, so testing w covers both pointers.
  return w && w->scopeZoom > 1 && l->zoom() >= 1.0f + 0.5f * (w->scopeZoom - 1);
}

void ScopeOverlay::draw(gui::DrawList& dl, const ui::Rect& r, float scale) {
  (void)scale;
  if (!showing()) return;
  const Vec2 c = r.center();
  const float radius = std::min(r.width, r.height) * 0.46f;
  // The full diagonal is twice the distance from the centre to a corner, so the ring's straight
  // outer edges still cover the corners.
  const float outer = std::hypot(r.width, r.height);
  const Color dark = color * tint;
  // Dark all round the glass: a ring of quads from the circle out past the corners.
  const int n = 64;
  const std::vector<Vec2> uv(4, Vec2{0, 0});
  for (int i = 0; i < n; ++i) {
    const float a0 = 2 * mathf::kPi * float(i) / n, a1 = 2 * mathf::kPi * float(i + 1) / n;
    const Vec2 d0{std::cos(a0), std::sin(a0)}, d1{std::cos(a1), std::sin(a1)};
    dl.polygon({c + d0 * radius, c + d0 * outer, c + d1 * outer, c + d1 * radius}, uv, nullptr,
               dark);
  }
  // The glass's rim, a soft shade just inside it.
  for (int i = 0; i < n; ++i) {
    const float a0 = 2 * mathf::kPi * float(i) / n, a1 = 2 * mathf::kPi * float(i + 1) / n;
    const Vec2 d0{std::cos(a0), std::sin(a0)}, d1{std::cos(a1), std::sin(a1)};
    const float in = radius * 0.94f;
    dl.polygon({c + d0 * in, c + d0 * radius, c + d1 * radius, c + d1 * in}, uv, nullptr,
               Color(dark.r, dark.g, dark.b, 0.5f));
  }
  // Cross hairs: thick towards the rim, fine at the centre, with marks below for range.
  const Color line(0.02f, 0.02f, 0.02f, 0.95f);
  const float fine = std::max(1.0f, radius * 0.004f), thick = radius * 0.02f;
  // The thick bars stop here and the fine lines take over: with a radius of 100 the bars run from
  // 35 to 100 on each side.
  const float inner = radius * 0.35f;
  dl.rect({c.x - radius, c.y - thick * 0.5f, radius - inner, thick}, line);
  dl.rect({c.x + inner, c.y - thick * 0.5f, radius - inner, thick}, line);
  dl.rect({c.x - thick * 0.5f, c.y + inner, thick, radius - inner}, line);
  dl.rect({c.x - thick * 0.5f, c.y - radius, thick, radius - inner}, line);
  dl.rect({c.x - inner, c.y - fine * 0.5f, inner * 2, fine}, line);
  dl.rect({c.x - fine * 0.5f, c.y - inner, fine, inner * 2}, line);
  for (int k = 1; k <= 3; ++k) {
    // The marks get narrower further down: with a radius of 100 they sit 8.75, 17.5 and 26.25
    // below the centre and are 8, 6 and 4 wide.
    const float y = c.y + inner * 0.25f * float(k), half = radius * (0.05f - 0.01f * float(k));
    dl.rect({c.x - half, y - fine * 0.5f, half * 2, fine}, line);
  }
}

// ---------------------------------------------------------------------------------------------
// CreatureDamage
// ---------------------------------------------------------------------------------------------
bool CreatureDamage::ApplyDamage(float amount) {
  if (!std::isfinite(amount) || amount < 0) return false;
  // Counts each accepted hit, even one of 0 or on a dead body. Creature::reactToHits notices hits
  // by comparing this number.
  ++hits_;
  // Taken before the subtraction: the points go on below 0, and without this each later hit would
  // raise onDeath again.
  const bool wasAlive = hitPoints > 0;
  hitPoints -= amount;
  auto* src = getComponent<audio::AudioSource>();
  if (wasAlive && hitPoints <= 0) {
    playEffect(src, deathClip);
    onDeath.invoke();
    return true;
  }
  if (wasAlive) playEffect(src, hitClip, 0.6f);
  return false;
}

std::string CreatureDamage::summary() const {
  return fmt::format("hp={}", hitPoints);
}

const OperationTable* CreatureDamage::operations() const {
  static const auto t = OperationTable::of<CreatureDamage>({
      {"ApplyDamage",
       std::function<void(CreatureDamage&, const Value&)>([](CreatureDamage& d, const Value& v) {
         float a = 0;
         if (convertValue(v, a)) d.ApplyDamage(a);
       })},
  });
  return &t;
}

// ---------------------------------------------------------------------------------------------
// Movement of creatures
// ---------------------------------------------------------------------------------------------
void StraightMover::moveTowards(Transform& body, Vec3 target, float speed, float dt) {
  Vec3 p = body.position();
  Vec3 to{target.x - p.x, 0, target.z - p.z};
  float dist = to.length();
  // The way is measured on the level, so a target straight above or below gives no direction;
  // skipping it avoids dividing by zero.
  if (dist > 1e-4f) {
    Vec3 dir = to / dist;
    Quat want = Quat::lookRotation(dir);
    body.setRotation(Quat::rotateTowards(body.rotation(), want, turnSpeed * dt));
    // Never longer than the way left, so the body does not overshoot and swing back. It goes
    // straight for the target even while still turning.
    float stepLen = std::min(dist, speed * dt);
    p += dir * stepLen;
  }
  float g = 0;
  if (groundHeight(p, g)) p.y = g;
  body.setPosition(p);
}

void NavMover::moveTowards(Transform& body, Vec3 target, float speed, float dt) {
  Engine* e = Engine::current();
  auto* nav = e ? e->subsystem<nav::NavSystem>() : nullptr;
  auto* agent = body.object().getComponent<NavAgent>();
  // The agent is added on the first call with navigation ready, so a creature that never moves
  // gets none from here.
  if (nav && nav->ready() && !agent) {
    agent = body.object().addComponent<NavAgent>();
    agent->setRadius(radius_);
    agent->setAngularSpeed(360);
    agent->setAcceleration(20);
  }
  usingNav_ = nav && nav->ready() && agent && agent->enabled() && agent->isOnNavMesh();
  // Straight movement fills in until the agent stands on the mesh. The counter goes by calls, not
  // seconds: the 31st in a row off the mesh disables the agent, and nothing here enables it again.
  if (!usingNav_) {
    // A new agent joins the mesh on the next navigation step; one that stays off it is dropped.
    if (agent && agent->enabled() && nav && nav->ready() && ++offMeshCalls_ > 30)
      agent->setEnabled(false);
    straight_.moveTowards(body, target, speed, dt);
    return;
  }
  offMeshCalls_ = 0;
  agent->setSpeed(speed);
  agent->setIsStopped(false);
  // A new path is asked for when the target has moved more than 1 unit since the last request, not
  // on each frame. A refused destination leaves hasTarget_ false, so the next call tries again.
  if (!hasTarget_ || Vec3::distance(target, lastTarget_) > 1.0f) {
    hasTarget_ = agent->setDestination(target);
    lastTarget_ = target;
  }
  // Face the way the agent goes.
  Vec3 v = agent->velocity();
  v.y = 0;
  // Below a speed of 0.1 the direction means little, so the body keeps the way it faces.
  if (v.sqrLength() > 0.01f)
    body.setRotation(Quat::rotateTowards(body.rotation(), Quat::lookRotation(v.normalized()),
                                         straight_.turnSpeed * dt));
}

void NavMover::stop(Transform& body) {
  // The path is thrown away below, so the target is forgotten too; otherwise a later chase to
  // nearly the same point would ask for no new path.
  hasTarget_ = false;
  if (auto* agent = body.object().getComponent<NavAgent>(); agent && agent->enabled()) {
    agent->resetPath();
    agent->setIsStopped(true);
  }
}

namespace {
MoverFactory& moverFactory() {
  static MoverFactory f;
  return f;
}
}  // namespace

void setMoverFactory(MoverFactory f) {
  moverFactory() = std::move(f);
}

std::unique_ptr<CreatureMover> makeMover() {
  if (auto& f = moverFactory()) {
    // A factory may return null to decline, and the creature still gets a mover.
    if (auto m = f()) return m;
  }
  return std::make_unique<StraightMover>();
}

// ---------------------------------------------------------------------------------------------
// Creature
// ---------------------------------------------------------------------------------------------
CreatureMover& Creature::mover() {
  // Made on first use, so a mover given through setMover before that is kept and the factory is
  // not asked.
  if (!mover_) mover_ = makeMover();
  return *mover_;
}

const char* Creature::stateName() const {
  switch (state_) {
    case State::Idle:
      return "Idle";
    case State::Chase:
      return "Chase";
    case State::Attack:
      return "Attack";
    case State::Dead:
      return "Dead";
  }
  return "";
}

const char* Creature::clipOf(State s) const {
  auto* a = getComponent<anim::Animation>();
  switch (s) {
    case State::Idle:
      return "Idle";
    case State::Chase:
      return a && a->state("Run") ? "Run" : "Move";
    case State::Attack:
      return "Attack";
    case State::Dead:
      return "Die";
  }
  return "Idle";
}

void Creature::playAnim(const char* name, float fade) {
  auto* a = getComponent<anim::Animation>();
  // Clips are optional: a name the animation lacks leaves the present clip playing.
  if (a && a->state(name)) a->crossFade(name, fade);
}

void Creature::enter(State s) {
  // Lets onUpdate call this on every frame without restarting the clip of a state that goes on.
  if (s == state_) return;
  state_ = s;
  // A running "Hit" countdown belongs to the old state; left alone, its end would fade in the new
  // state's clip a second time.
  hitLeft_ = 0;
  if (s != State::Chase) roarLeft_ = 0;
  playAnim(clipOf(s));
  switch (s) {
    case State::Idle:
      mover().stop(transform());
      // Back at rest the approach is over, so the next one may warn again.
      warned_ = false;
      break;
    case State::Chase:
      break;
    case State::Attack:
      mover().stop(transform());
      break;
    case State::Dead:
      mover().stop(transform());
      // The body no longer blocks shots or sets off zones; it lies where it fell.
      for (auto* c : object().getComponentsInChildren<Collider>()) c->setEnabled(false);
      // Their onDisable takes them off the live list, which is what stops Weapon::Fire from
      // finding them.
      for (auto* h : object().getComponentsInChildren<Hitbox>()) h->setEnabled(false);
      break;
  }
}

void Creature::Footstep(float volume) {
  if (state_ == State::Dead) return;
  playEffect(getComponent<audio::AudioSource>(), stepClip, mathf::clamp01(volume));
}

// A hit it survives: the "Hit" clip for a moment, then back to what it was doing; from then
// on it is wounded (and hunts the player wherever they are).
void Creature::reactToHits() {
  auto* dmg = getComponent<CreatureDamage>();
  // Hits are noticed by comparing counts, so several between two updates give one reaction.
  if (!dmg || dmg->hitsTaken() == hitsSeen_) return;
  hitsSeen_ = dmg->hitsTaken();
  wounded_ = true;
  auto* a = getComponent<anim::Animation>();
  if (anim::AnimationState* hit = a ? a->state("Hit") : nullptr) {
    hit->setTime(0);
    a->crossFade("Hit", 0.05f);
    // Ends at 70 percent of the clip, so the fade back starts while it still plays: 0.7 s for a
    // clip of 1 s.
    hitLeft_ = hit->length() * 0.7f;
  }
}

// One coming at the player from behind, close: a call the player can turn to, once per approach.
void Creature::warnFromBehind(const Object& player, float dist) {
  if (dist > warningRange) {
    warned_ = false;
    return;
  }
  if (warned_) return;
  const Object* view = player.transform().find("Head") ? &player.transform().find("Head")->object()
                                                       : &player;
  Vec3 look = view->transform().forward();
  Vec3 to = transform().position() - player.transform().position();
  // Heights are dropped, so looking up or down, or a slope between the two, does not change what
  // counts as behind.
  look.y = to.y = 0;
  if (look.sqrLength() < 1e-6f || to.sqrLength() < 1e-6f) return;
  // The dot is the cosine of the angle between the player's view and the creature: -0.3 is about
  // 107 degrees, so anything nearer to the view than that gives no call.
  if (Vec3::dot(look.normalized(), to.normalized()) > -0.3f) return;  // in front or to the side
  warned_ = true;
  playEffect(getComponent<audio::AudioSource>(), warningClip);
}

void Creature::standDown() {
  stoodDown_ = true;
  if (state_ != State::Dead) enter(State::Idle);
}

void Creature::onStart() {
  playAnim("Idle");
  // The timer runs just while attacking, so the first bite comes half an interval after getting
  // within reach: 0.6 s for an interval of 1.2.
  biteTimer_ = biteInterval * 0.5f;
  // Hits taken before the start are not seen as new ones and do not make it wounded.
  if (auto* dmg = getComponent<CreatureDamage>()) hitsSeen_ = dmg->hitsTaken();
}

void Creature::onUpdate() {
  if (state_ == State::Dead) return;
  auto* dmg = getComponent<CreatureDamage>();
  if (dmg && dmg->dead()) {
    enter(State::Dead);
    return;
  }
  // Comes after the death test, so a creature that stands down can still be killed.
  if (stoodDown_) return;
  const float dt = time().deltaTime;
  if (dt <= 0) return;
  reactToHits();
  if (hitLeft_ > 0 && (hitLeft_ -= dt) <= 0) playAnim(clipOf(state_), 0.15f);
  Object* player = target_.get();
  if (!player || !player->activeInHierarchy()) {
    player = findWithTag("Player");
    target_ = player;
    // Looked up together with the target, so the vitals always belong to the player being hunted.
    targetVitals_ = player ? player->getComponent<PlayerVitals>() : nullptr;
  }
  PlayerVitals* vitals = targetVitals_.get();
  if (!player || (vitals && vitals->dead())) {
    enter(State::Idle);
    return;
  }
  Vec3 me = transform().position(), them = player->transform().position();
  // Measured on the level: a player on a rock overhead counts as close.
  float dist = Vec3::distance(Vec3{me.x, 0, me.z}, Vec3{them.x, 0, them.z});
  // Two limits keep it from flickering between running and resting at the edge: with 60 and 30 it
  // notices at 60 and gives up beyond 90. A wounded one never gives up over distance.
  const bool noticed = wounded_ || (state_ != State::Idle ? dist <= noticeRange + loseRange
                                                          : dist <= noticeRange);
  if (!noticed) {
    enter(State::Idle);
    return;
  }
  if (dist > attackRange) {
    if (state_ == State::Idle && roarsBeforeCharge && !roared_) {
      // A roar before the first charge, standing and facing the player.
      roared_ = true;
      auto* a = getComponent<anim::Animation>();
      if (anim::AnimationState* roar = a ? a->state("Roar") : nullptr) {
        roarLeft_ = roar->length();
        a->crossFade("Roar", 0.25f);
      }
      playEffect(getComponent<audio::AudioSource>(), roarClip);
      // Set directly, because enter would fade the running clip in over the roar. hitLeft_ is
      // cleared for the same reason.
      state_ = State::Chase;
      hitLeft_ = 0;
    } else {
      enter(State::Chase);
    }
    if (roarLeft_ > 0) {
      Vec3 to{them.x - me.x, 0, them.z - me.z};
      if (to.sqrLength() > 1e-6f)
        transform().setRotation(Quat::rotateTowards(transform().rotation(),
                                                    Quat::lookRotation(to.normalized()), 90 * dt));
      // The return below keeps it standing for this frame too; running starts with the next one.
      if ((roarLeft_ -= dt) <= 0) playAnim(clipOf(State::Chase), 0.3f);
      return;
    }
    warnFromBehind(*player, dist);
    mover().moveTowards(transform(), them, runSpeed * (wounded_ ? woundedSpeedFactor : 1.0f), dt);
    return;
  }
  // A player who comes within reach ends the roar early, and the biting starts.
  roarLeft_ = 0;
  if (state_ != State::Attack) {
    // From rest there was no charge to announce it, so the roar sounds as the attack begins.
    if (state_ == State::Idle) playEffect(getComponent<audio::AudioSource>(), roarClip);
    enter(State::Attack);
  }
  // Face the player while biting.
  Vec3 to{them.x - me.x, 0, them.z - me.z};
  if (to.sqrLength() > 1e-6f) transform().setRotation(Quat::lookRotation(to.normalized()));
  biteTimer_ -= dt;
  if (biteTimer_ <= 0) {
    biteTimer_ = biteInterval;
    auto* a = getComponent<anim::Animation>();
    if (a && a->state("Attack")) {
      // Rewound so that each bite shows from its start, even when the clip is already playing.
      a->state("Attack")->setTime(0);
      a->crossFade("Attack", 0.1f);
    }
    // Otherwise the end of an earlier "Hit" would fade a clip in over this bite.
    hitLeft_ = 0;
    playEffect(getComponent<audio::AudioSource>(), biteClip);
    // Left to the end, since a deadly bite runs the player's onDeath handlers; the timer and the
    // clip are settled by then.
    if (vitals) vitals->TakeDamage(biteDamage);
  }
}

const OperationTable* Creature::operations() const {
  static const auto t = OperationTable::of<Creature>({
      {"Footstep",
       std::function<void(Creature&, const Value&)>([](Creature& c, const Value& v) {
         float volume = 1;
         convertValue(v, volume);
         c.Footstep(volume);
       })},
  });
  return &t;
}

std::string Creature::summary() const {
  auto* d = getComponent<CreatureDamage>();
  return fmt::format("state={}{}", stateName(), d ? fmt::format(" hp={}", d->hitPoints) : "");
}

}  // namespace engine::fps
