/*
 * Builds the mission's closing shot and runs it from offer to end. addFinalShot wires the control,
 * the gun and a hidden button together; from then on onUpdate polls offered() each frame and shows
 * or hides the button. The button and the key both lead to Fire, which takes a bullet from the gun
 * and starts the ride coroutine. The ride holds camera_ and the slowed time scale until endRide
 * gives both back.
 */
#include "content/mission_finalshot.h"

#include "combat/Projectiles.h"
#include "engine/core/engine.h"
#include "engine/kits/rpg/bullet.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "mission/GameManager.h"
#include "mission/Objectives.h"

namespace content::mission {

using engine::Color;
using engine::Object;
using engine::Vec3;
namespace render = engine::render;

namespace {

// The round: a fast trigger with a bullet status strong enough for any dinosaur.
engine::TemplateRef finalRound() {
  auto& res = engine::resources();
  // The template is registered by name, so a later call reuses it instead of building it again.
  if (res.has<engine::Template>("FinalRound")) return res.load<engine::Template>("FinalRound");
  return res.addTemplate("FinalRound", [](Object& root) {
    auto* rb = root.addComponent<engine::Rigidbody>();
    rb->setIsKinematic(true);
    rb->setUseGravity(false);
    auto* c = root.addComponent<engine::SphereCollider>();
    c->setRadius(0.3f);
    c->setIsTrigger(true);
    auto* status = root.addComponent<engine::rpg::BulletStatus>();
    status->damage = 5000;
    status->shooterTag = "Player";
    auto* fly = root.addComponent<BulletShotC>();
    fly->Speed = 90;
    fly->duration = 4;
    Object* slug = engine::createObject("Slug", &root);
    slug->transform().setLocalScale({0.06f, 0.06f, 0.22f});
    auto* r = slug->addComponent<render::MeshRenderer>();
    r->mesh = render::Mesh::sphere(0.5f, 12);
    auto m = material("FinalRoundBrass", Color::rgb8(214, 170, 90));
    m->setColor("_EmissionColor", Color::rgb8(120, 90, 40));
    r->setMaterial(m);
    Object* tracer = engine::createObject("Tracer", &root);
    tracer->transform().setLocalPosition({0, 0, -0.4f});
    tracer->transform().setLocalScale({0.03f, 0.03f, 0.7f});
    auto* tr = tracer->addComponent<render::MeshRenderer>();
    // Both renderers share one sphere mesh; the local scales alone stretch it into a slug and a
    // longer, thinner streak.
    tr->mesh = r->mesh;
    auto glow = material("FinalRoundTracer", Color(1, 0.85f, 0.55f, 0.5f));
    glow->setColor("_EmissionColor", Color::rgb8(255, 210, 140));
    glow->blend = render::BlendMode::Alpha;
    tr->setMaterial(glow);
  });
}

}  // namespace

// The count must match exactly: with killTarget 5 the offer stands at 4 dead, and not at 3 or 5. A
// target of zero or less turns the offer off, and a missing GameManager counts as a mission still
// running.
bool FinalShotControl::offered() const {
  auto* gm = GameManager::instance.get();
  if (fired_ || killTarget <= 0 || (gm && gm->isFinished)) return false;
  return LevelComplete::enemyDeadCount == killTarget - 1;
}

void FinalShotControl::Fire() {
  if (!offered() || !gun) return;
  Object* b = gun->FinalBullet();
  if (!b) return;
  // Set only once a bullet exists, so a call that got none leaves the offer open for another try.
  fired_ = true;
  if (Object* o = button.get()) o->setActive(false);
  startRoutine(ride(b));
}

// The bullet is held as a Ref because it can be destroyed between frames; get() then yields null,
// which ends the loop.
engine::Routine FinalShotControl::ride(engine::Ref<engine::Object> bullet) {
  // A camera of its own, drawn over the player's view, behind the round.
  Object* cam = engine::createObject("BulletCamera");
  auto* c = cam->addComponent<render::Camera>();
  c->fieldOfView = 40;
  c->nearClipPlane = 0.05f;
  // One above the main camera's depth, so this view is drawn after it.
  if (auto* main = render::Camera::main()) c->depth = main->depth + 1;
  camera_ = cam;
  engine::time().setTimeScale(slowMotion);
  while (Object* b = bullet.get()) {
    engine::Transform& t = b->transform();
    cam->transform().setPosition(t.position() - t.forward() * 2.6f + t.up() * 0.25f +
                                 t.right() * 0.35f);
    cam->transform().setRotation(t.rotation());
    co_await engine::nextFrame();
  }
  // Counted in real time: at a time scale of 0.25, a scaled wait of 0.6 would last 2.4 seconds.
  co_await engine::waitRealSeconds(0.6f);  // a moment on the strike
  endRide();
}

void FinalShotControl::endRide() {
  if (Object* cam = camera_.get()) engine::destroy(cam);
  camera_.reset();
  // The mission's own freeze (or a pause) wins over the slow motion.
  if (engine::time().timeScale() == slowMotion) engine::time().setTimeScale(1);
}

// Disabling the control in mid-ride would otherwise leave the game slowed and the extra camera in
// place.
void FinalShotControl::onDisable() {
  if (camera_) endRide();
}

void FinalShotControl::onUpdate() {
  const bool show = offered();
  // Touches the button only when its state differs from the offer.
  if (Object* o = button.get(); o && o->activeSelf() != show) o->setActive(show);
  if (show && engine::input().getKeyDown(key)) Fire();
}

std::string FinalShotControl::summary() const {
  return fmt::format("offered={} fired={} riding={}", offered() ? 1 : 0, fired_ ? 1 : 0,
                     riding() ? 1 : 0);
}

const engine::OperationTable* FinalShotControl::operations() const {
  // The name "Fire" must match the one addFinalShot gives the button.
  static const auto table =
      engine::OperationTable::of<FinalShotControl>({{"Fire", &FinalShotControl::Fire}});
  return &table;
}

void addFinalShot(MissionBuild& b) {
  auto* shot = b.mission->addComponent<FinalShotControl>();
  shot->killTarget = b.row->killTarget;
  auto* gun = b.player.head->addComponent<LastBullet>();
  gun->Bullets = finalRound();
  gun->NormalCamera = b.player.head->getComponent<render::Camera>();
  shot->gun = gun;
  // On the display (shown with keys and mouse as with touch), above the weapon's name.
  Object* parent = b.hud.winMain ? b.hud.winMain : b.hud.canvas;
  engine::ui::Button* btn = hudButton("FinalShot", parent, fui::around(0.5f, 0, 0, 130, 320, 72),
                                      "FINAL SHOT  [F]", b.mission, "Fire");
  // Starts hidden; onUpdate reveals it when the offer opens.
  btn->object().setActive(false);
  shot->button = &btn->object();
}

}  // namespace content::mission
