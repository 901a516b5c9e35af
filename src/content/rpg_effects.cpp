// The hero's moves as projectile templates (a sticky slash, a fireball, an exploding bolt, a
// meteor that bursts into shards), their blasts, and the arena's pickups and hazards.
//
// Sections: blasts; the moves; blasts and shards at work; pickups, hazards and the hero's mana.
#include <algorithm>
#include <cmath>

#include "combat/Projectiles.h"
#include "combat/SmallBehaviours.h"
#include "content/mission_content.h"
#include "content/rpg_content.h"
#include "content/rpg_looks.h"
#include "engine/core/engine.h"
#include "engine/kits/fps/effects.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"

namespace content::rpg {

using engine::Color;
using engine::Object;
using engine::Quat;
using engine::Vec3;
namespace render = engine::render;
namespace kit = engine::rpg;

namespace {

// A kinematic trigger sphere with a bullet status: what every move's projectile starts from.
kit::BulletStatus* projectileBody(Object& root, float radius, Vec3 centre = {}) {
  // The body is kinematic and free of gravity, so physics neither pushes nor drops the projectile;
  // its path comes from the movement component the move adds beside it. The trigger collider
  // reports overlaps without blocking what it touches.
  auto* rb = root.addComponent<engine::Rigidbody>();
  rb->setIsKinematic(true);
  rb->setUseGravity(false);
  auto* c = root.addComponent<engine::SphereCollider>();
  c->setRadius(radius);
  c->setCenter(centre);
  c->setIsTrigger(true);
  // Handed back so that the move can fill in element, damage and blast. The meteor shard leaves it
  // unfilled and takes its damage from the meteor.
  return root.addComponent<kit::BulletStatus>();
}

// The first call registers `build` under `name`; later calls return that template and ignore the
// new builder. Two looks therefore need two names: asking for "FireBurst" again with another size
// would still give the first one.
engine::TemplateRef once(const std::string& name, engine::Template::Builder build) {
  auto& res = engine::resources();
  if (res.has<engine::Template>(name)) return res.load<engine::Template>(name);
  return res.addTemplate(name, std::move(build));
}

// ---------------------------------------------------------------------------------------------
// Blasts
// ---------------------------------------------------------------------------------------------
// A fireball of `size` that swells and fades, and shakes the camera by `shake`.
engine::TemplateRef blast(const std::string& name, float size, float shake, Color core) {
  // Captured by value, so the builder still holds good when it runs after this function has
  // returned.
  return once(name, [size, shake, core](Object& root) {
    Object* flash = part(&root, "Flash", {}, Vec3{size, size, size} * 0.35f,
                         lookMaterial(root.name() + "Flash", core, {}, core, 0.8f));
    auto* f = flash->addComponent<BlastFlash>();
    // Start and growth add up to the final width, here 0.35 + 0.65 of `size`. For the meteor's
    // blast of size 4 the flash goes from 1.4 to 4.0, the fire from 2.0 to 4.4 and the smoke from
    // 1.6 to 4.4.
    f->grow = size * 0.65f;
    f->duration = 0.3f;
    Object* fire = part(&root, "Fire", {0, size * 0.1f, 0}, Vec3{size, size * 0.8f, size} * 0.5f,
                        lookMaterial(root.name() + "Fire", Color::rgb8(230, 110, 40), {},
                                     Color::rgb8(200, 80, 20), 0.5f));
    auto* fb = fire->addComponent<BlastFlash>();
    fb->grow = size * 0.6f;
    fb->duration = 0.5f;
    Object* smoke = part(
        &root, "Smoke", {0, size * 0.3f, 0}, Vec3{size, size * 0.7f, size} * 0.4f,
        lookMaterial(root.name() + "Smoke", Color::rgb8(110, 96, 88), {}, Color::black(), 0.35f));
    auto* s = smoke->addComponent<BlastFlash>();
    s->grow = size * 0.7f;
    s->duration = 0.8f;
    auto* shaker = root.addComponent<ShakeCameraC>();
    shaker->shakeValue = shake;
    shaker->shakeDuration = 0.35f;
    // Has to outlast the smoke, whose 0.8 seconds are the longest of the three swells.
    root.addComponent<DestroyObjectC>()->duration = 1.0f;
    root.addComponent<engine::audio::AudioSource>()->playOnAwake = false;
    auto* boom = root.addComponent<SoundOnStart>();
    boom->clip = mission::worldSound("Explosion");
    // A stronger shake is also louder, up to full volume: 0.1 gives 0.4, 0.35 gives 0.65 and 0.7
    // reaches the cap of 1.
    boom->volume = std::min(1.0f, 0.3f + shake);
  });
}

// Glowing embers thrown up by a big blast.
engine::TemplateRef ember() {
  return once("RpgEmber", [](Object& root) {
    part(&root, "Glow", {}, {0.25f, 0.25f, 0.25f},
         lookMaterial("RpgEmberGlow", Color::rgb8(255, 150, 50), {}, Color::rgb8(255, 120, 30)));
    // Unlike the projectiles, an ember has a solid collider and a body that is not set kinematic,
    // so physics carries it after the push.
    root.addComponent<engine::SphereCollider>()->setRadius(0.12f);
    auto* rb = root.addComponent<engine::Rigidbody>();
    rb->setMass(0.2f);
    auto* push = root.addComponent<AutoAddForce>();
    push->force = 900;
    push->direction = {0, 0, 1};
    root.addComponent<DestroyObjectC>()->duration = 1.4f;
  });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The moves
// ---------------------------------------------------------------------------------------------
engine::TemplateRef moveTemplate(const std::string& name) {
  // `name` is compared with the shown names in kMoveNames, while the templates are stored under
  // names of their own, such as "SwordSlash" for "Sword Slash".
  if (name == kMoveNames[0]) {
    // The slash sticks to the hero for its sweep and passes walls; it hurts what is in front.
    return once("SwordSlash", [](Object& root) {
      // With its centre 1.2 ahead and a radius of 1.5, the sphere reaches from 0.3 behind the
      // origin to 2.7 in front of it.
      auto* b = projectileBody(root, 1.5f, {0, 0, 1.2f});
      b->penetrate = true;
      b->damagePercent = 180;
      auto* stick = root.addComponent<BulletSetParentC>();
      stick->duration = 0.25f;
      stick->penetrate = true;
      Object* trail = part(&root, "Trail", {0, -0.1f, 0.1f}, {1, 1, 1},
                           lookMaterial("RpgSlash", Color::rgb8(255, 244, 220), {},
                                        Color::rgb8(200, 190, 170), 0.55f),
                           arcMesh());
      auto* spin = trail->addComponent<RotateObjectC>();
      spin->rotateY = -500;
      trail->transform().setLocalEulerAngles({0, 60, 8});
    });
  }
  if (name == kMoveNames[1]) {
    return once("Fireball", [](Object& root) {
      auto* b = projectileBody(root, 0.45f);
      b->element = 1;
      b->damagePercent = 160;
      b->hitEffect = blast("FireBurst", 1.2f, 0.1f, Color::rgb8(255, 150, 60));
      auto* fly = root.addComponent<BulletShotC>();
      // Speed 24 for 1.6 seconds is a reach of about 38 units; the exploding bolt gets the same
      // reach from 32 and 1.2.
      fly->Speed = 24;
      fly->duration = 1.6f;
      part(&root, "Core", {}, {0.5f, 0.5f, 0.5f},
           lookMaterial("RpgFireCore", Color::rgb8(255, 220, 120), {}, Color::rgb8(255, 190, 90)));
      Object* halo = part(&root, "Halo", {}, {0.95f, 0.95f, 1.3f},
                          lookMaterial("RpgFireHalo", Color::rgb8(255, 110, 30), {},
                                       Color::rgb8(230, 90, 20), 0.45f));
      halo->addComponent<RotateObjectC>()->rotateZ = 400;
    });
  }
  if (name == kMoveNames[2]) {
    return once("ExplodingBolt", [](Object& root) {
      auto* b = projectileBody(root, 0.35f);
      b->element = 2;
      b->damagePercent = 120;
      b->bombHit.enable = true;
      // The hit radius and the size of the blast effect are separate numbers, so a wider explosion
      // needs both changed.
      b->bombHit.bombRadius = 4.5f;
      b->bombHit.bombEffect = blast("BoltBlast", 2.2f, 0.35f, Color::rgb8(255, 236, 170));
      auto* fly = root.addComponent<BulletShotC>();
      fly->Speed = 32;
      fly->duration = 1.2f;
      part(&root, "Bolt", {}, {0.18f, 0.18f, 1.1f},
           lookMaterial("RpgBoltCore", Color::rgb8(255, 248, 220), {}, Color::rgb8(255, 240, 200)));
      part(&root, "Glow", {}, {0.45f, 0.45f, 1.4f},
           lookMaterial("RpgBoltGlow", Color::rgb8(255, 214, 140), {}, Color::rgb8(220, 170, 90),
                        0.35f));
    });
  }
  if (name == kMoveNames[3]) {
    // Falls from high in front of the hero, bursts on the ground with shards all round.
    return once("Meteor", [](Object& root) {
      auto* b = projectileBody(root, 0.9f);
      b->element = 1;
      b->damagePercent = 220;
      b->penetrate = true;
      b->bombHit.enable = true;
      b->bombHit.bombRadius = 6;
      b->bombHit.bombEffect = blast("MeteorBlast", 4.0f, 0.7f, Color::rgb8(255, 170, 70));
      auto* fly = root.addComponent<BulletShotC>();
      fly->Speed = 22;
      // Mostly down, a little forward. equipHero starts it 11 up and 2 ahead; sinking about 21
      // units a second, it lands after roughly half a second and some 3 units further on, well
      // within its duration.
      fly->relativeDirection = Vec3{0, -1, 0.3f}.normalized();
      fly->duration = 2.5f;
      // Reads the shooter from the BulletStatus on this same root, so it relies on projectileBody
      // having added one.
      root.addComponent<MeteorShards>();
      part(&root, "Rock", {}, {1.3f, 1.2f, 1.4f},
           lookMaterial("RpgMeteorRock", Color::rgb8(70, 50, 40), "RpgLava",
                        Color::rgb8(120, 50, 20)));
      part(&root, "Fire", {0, 0.5f, -0.3f}, {1.8f, 2.4f, 1.8f},
           lookMaterial("RpgMeteorFire", Color::rgb8(255, 130, 40), {}, Color::rgb8(255, 110, 30),
                        0.4f));
    });
  }
  if (name == "MeteorShard") {
    return once("MeteorShard", [](Object& root) {
      projectileBody(root, 0.35f);
      auto* fly = root.addComponent<BulletShotC>();
      // At 16 for 0.55 seconds a shard gets about 9 units away from the strike.
      fly->Speed = 16;
      fly->duration = 0.55f;
      root.addComponent<BulletChildGetDamageC>();
      part(&root, "Shard", {}, {0.3f, 0.25f, 0.5f},
           lookMaterial("RpgShard", Color::rgb8(255, 160, 60), "RpgLava",
                        Color::rgb8(255, 120, 40)));
    });
  }
  // "Summon" and unknown names end here, so a caller has to expect null.
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Blasts and shards at work
// ---------------------------------------------------------------------------------------------
void SoundOnStart::onStart() {
  engine::fps::playEffect(getComponent<engine::audio::AudioSource>(), clip, volume);
}

void BlastFlash::onStart() {
  // Growth is measured from the scale the part has at this moment, so the scale must be set before
  // the flash starts.
  base_ = transform().localScale();
}

void BlastFlash::onUpdate() {
  age_ += engine::time().deltaTime;
  // A duration of zero counts as finished at once, which also avoids dividing by it.
  const float t = duration > 0 ? engine::mathf::clamp01(age_ / duration) : 1;
  // Swells fast, then slows; gone at the end.
  const float s = 1 + grow * (1 - (1 - t) * (1 - t)) / std::max(base_.x, 1e-3f);
  // `grow` is divided by the starting width, so it adds that many units to x, while y and z keep
  // their proportion. A fire 2.0 wide with grow 2.4 is 3.8 wide at half time and 4.4 at the end.
  transform().setLocalScale(base_ * s);
  // The mesh is hidden rather than destroyed; in a blast, the root's DestroyObjectC removes it.
  if (auto* r = getComponent<render::MeshRenderer>()) r->visible = t < 1;
}

void MeteorShards::onTriggerEnter(engine::Collider& other) {
  // The meteor can touch several walls, or a wall and the ground, so `burst_` limits it to one
  // burst. The level's terrain carries the "Wall" tag, which makes the ground count too.
  if (burst_ || !other.object().compareTag(kit::kWallTag)) return;
  burst_ = true;
  engine::TemplateRef shard = moveTemplate("MeteorShard");
  // Raised a little so that the shards don't begin inside the ground they would hit.
  const Vec3 at = transform().position() + Vec3{0, 0.6f, 0};
  for (int i = 0; i < shards; ++i) {
    // Spreads the shards evenly in world directions, whatever way the meteor faced: six of them
    // leave at 0, 60 and so on to 300 degrees.
    const float yaw = 360.0f * float(i) / float(shards);
    Object* s = engine::instantiate(shard, at, Quat::euler(0, yaw, 0));
    if (!s) continue;
    // The shard's own status has no damage set, so it must know the meteor; the shooter is copied
    // over as well, so that its hits belong to whoever cast the spell.
    s->getComponent<BulletChildGetDamageC>()->master = &object();
    if (auto* b = s->getComponent<kit::BulletStatus>())
      b->shooter = getComponent<kit::BulletStatus>()->shooter;
  }
  // Six embers whatever `shards` is, pitched 50, 60 and 70 degrees upward in turn and yawed 20
  // degrees off the default six shards.
  for (int i = 0; i < 6; ++i)
    engine::instantiate(ember(), at, Quat::euler(-50 - float(i % 3) * 10, float(i) * 60 + 20, 0));
}

// ---------------------------------------------------------------------------------------------
// Pickups, hazards and the hero's mana
// ---------------------------------------------------------------------------------------------
void CoinPickup::onTriggerEnter(engine::Collider& other) {
  // A destroyed coin stays around until the engine removes it, so a second touch in between would
  // count it twice without the pending check.
  if (!other.object().compareTag(kit::kPlayerTag) || object().destroyPending()) return;
  // Static, so the count outlives the coins; buildLevel1 sets it back to zero and the display
  // reads it.
  ++collected;
  kit::DamagePopup::spawn(transform().position() + Vec3{0, 0.8f, 0}, "+1",
                          Color::rgb8(255, 214, 90));
  engine::destroy(&object());
}

void KnockBackOrb::onTriggerEnter(engine::Collider& other) {
  if (!other.object().compareTag(kit::kPlayerTag)) return;
  auto* walk = other.object().getComponent<kit::HeroController>();
  if (!walk) return;
  Vec3 away = other.object().transform().position() - transform().position();
  // Height is dropped so that the push is level. A hero right above the orb leaves no direction to
  // normalize, and is thrown backwards from its own facing instead.
  away.y = 0;
  away =
      away.sqrLength() > 1e-4f ? away.normalized() : other.object().transform().forward() * -1.0f;
  // The lift of 5 is fixed and does not scale with `push`.
  walk->knockBack(away * push + Vec3{0, 5, 0});
}

void ManaRegen::onUpdate() {
  auto* s = getComponent<kit::CharacterStatus>();
  if (!s || s->dead()) return;
  // Mana is a whole number, so fractions are saved up between frames. At 2 a second and 60 frames
  // a second, one frame brings 0.033, and a point is paid out about every half second.
  carry_ += perSecond * engine::time().deltaTime;
  const int whole = int(carry_);
  if (whole > 0) {
    // Health is passed as zero, so mana alone rises; just the paid-out part leaves the carry.
    s->Heal(0, whole);
    carry_ -= float(whole);
  }
}

}  // namespace content::rpg
