// The first-person kit on a small terrain: the death event's once-only rule, the sound switch,
// hit-scan weapons (rate, ammunition, reload, spread, damage), the weapon list, the player's
// walk, jump and fall, and creatures that notice, chase and bite.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/animation.h"
#include "engine/audio/generate.h"
#include "engine/core/engine.h"
#include "engine/kits/fps/fps.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/terrain/terrain.h"

namespace engine::fps {
namespace {

class Kit : public testing::Test {
 protected:
  Kit() {
    physics::install(engine);
    audio::install(engine, true);
    anim::install(engine);
  }
  void frames(int n, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) engine.frame(dt);
  }
  // A flat terrain 200 x 200 at height 10, origin at (-100, 0, -100).
  Object* terrain(float height = 10) {
    Object* t = createObject("Terrain");
    t->transform().setPosition({-100, 0, -100});
    auto data = std::make_shared<TerrainData>();
    data->setSize({200, 50, 200});
    data->setHeights([height](float, float) { return height; });
    t->addComponent<Terrain>()->terrainData = data;
    t->addComponent<TerrainCollider>();
    return t;
  }
  CreatureDamage* target(Vec3 pos, float hp = 100) {
    Object* o = createObject("Target");
    o->transform().setPosition(pos);
    auto* c = o->addComponent<CapsuleCollider>();
    c->setRadius(1);
    c->setHeight(4);
    o->addComponent<audio::AudioSource>()->playOnAwake = false;
    auto* d = o->addComponent<CreatureDamage>();
    d->hitPoints = hp;
    return d;
  }
  Weapon* gun(Vec3 pos) {
    Object* o = createObject("Gun");
    o->transform().setPosition(pos);
    o->addComponent<audio::AudioSource>()->playOnAwake = false;
    auto* w = o->addComponent<Weapon>();
    w->owned = true;
    w->spread = 0;
    w->fireClip = audio::gen::tone("Shot", 440, 0.2f);
    return w;
  }
  Object* player(Vec3 pos) {
    Object* p = createObject("Player");
    p->setTag("Player");
    p->transform().setPosition(pos);
    p->addComponent<PlayerVitals>();
    return p;
  }
  Engine engine;
};

TEST_F(Kit, TheDeathEventIsRaisedOnceWhenAHitTakesThePointsToZeroOrBelow) {
  struct Case {
    const char* name;
    float hp;
    std::vector<float> hits;
    int deathAfterHit;  // 1-based; 0: never
  } cases[] = {
      {"exactly to zero", 100, {60, 40, 10}, 2},
      {"past zero in one hit", 100, {250, 30}, 1},
      {"never enough", 100, {30, 30, 39.5f}, 0},
      {"bad amounts are ignored", 10, {-50, NAN, INFINITY, 9, 1}, 5},
      {"already at zero", 0, {10, 10}, 0},
  };
  for (const auto& c : cases) {
    auto* d = target({0, 0, 0}, c.hp);
    int deaths = 0, at = 0, hit = 0;
    d->onDeath.addListener([&] {
      ++deaths;
      at = hit;
    });
    for (float h : c.hits) {
      ++hit;
      d->applyDamage(h);
    }
    EXPECT_EQ(deaths, c.deathAfterHit ? 1 : 0) << c.name;
    EXPECT_EQ(at, c.deathAfterHit) << c.name;
    destroy(&d->object());
    frames(1);
  }
}

TEST_F(Kit, EffectsStaySilentWhileTheMuteKeyIsNotZero) {
  Weapon* w = gun({0, 2, 0});
  auto* src = w->getComponent<audio::AudioSource>();
  setMuteKey("EffectsOff");
  engine.store().setInt("EffectsOff", 1);
  frames(1);
  int muted = effectsMutedCount();
  EXPECT_TRUE(w->fire());
  EXPECT_FALSE(src->isPlaying());
  EXPECT_EQ(effectsMutedCount(), muted + 1);
  // Switched on again: the very next effect plays.
  engine.store().setInt("EffectsOff", 0);
  frames(30);
  int played = effectsPlayed();
  EXPECT_TRUE(w->fire());
  EXPECT_TRUE(src->isPlaying());
  EXPECT_EQ(effectsPlayed(), played + 1);
  // Without a key nothing mutes them.
  engine.store().setInt("EffectsOff", 1);
  setMuteKey("");
  frames(30);
  EXPECT_TRUE(w->fire());
  EXPECT_EQ(effectsPlayed(), played + 2);
}

TEST_F(Kit, HitScanShotsDamageWhatTheyHitAtTheFireRateUntilTheMagazineIsEmpty) {
  terrain(0);
  auto* d = target({0, 2, 20}, 1000);
  Weapon* w = gun({0, 2, 0});
  w->damage = 10;
  w->fireRate = 10;  // one shot per 0.1 s
  w->magazineSize = 5;
  w->ammo = 5;
  w->reserveAmmo = 7;
  w->reloadTime = 1;
  frames(1);
  // Fire every frame for one second at 60 frames a second: the rate allows a shot per 0.1 s,
  // the magazine five of them, then an automatic reload.
  int fired = 0;
  for (int i = 0; i < 60; ++i) {
    fired += w->fire() ? 1 : 0;
    frames(1);
  }
  EXPECT_EQ(fired, 5);
  EXPECT_EQ(w->ammo, 0);
  EXPECT_FLOAT_EQ(d->hitPoints, 950);
  EXPECT_EQ(w->lastHit(), "Target");
  EXPECT_TRUE(w->reloading());
  frames(70);
  EXPECT_FALSE(w->reloading());
  EXPECT_EQ(w->ammo, 5);
  EXPECT_EQ(w->reserveAmmo, 2);
  // Reload takes only what is left; a full magazine does not reload.
  w->ammo = 1;
  w->reload();
  frames(70);
  EXPECT_EQ(w->ammo, 3);
  EXPECT_EQ(w->reserveAmmo, 0);
  w->reload();
  EXPECT_FALSE(w->reloading());

  // A shot in the hand: the model kicks back and settles, the flash shows for a moment, and
  // a hit marker over the sights answers a hit on a creature only.
  Object* model = createObject("Model", &w->object());
  Object* flash = createObject("Flash", &w->object());
  flash->setActive(false);
  w->model = model;
  w->muzzleFlash = flash;
  Object* p = player({0, 2, -5});
  auto* list = p->addComponent<WeaponList>();
  list->weapons.push_back(w);
  Object* hud = createObject("Marker");
  auto* marker = hud->addComponent<HitMarker>();
  marker->list = list;
  frames(1);
  ASSERT_EQ(list->currentWeapon(), w);
  ASSERT_TRUE(w->fire());
  EXPECT_TRUE(flash->activeSelf());
  EXPECT_TRUE(marker->showing());
  frames(1);
  EXPECT_LT(model->transform().localPosition().z, -0.01f);
  frames(20);
  EXPECT_FALSE(flash->activeSelf());
  EXPECT_FALSE(marker->showing());
  EXPECT_NEAR(model->transform().localPosition().z, 0, 1e-6f);
  EXPECT_NEAR(model->transform().localEulerAngles().x, 0, 1e-3f);
  d->object().transform().setPosition({0, 2, 500});  // out of range: a miss shows no marker
  frames(2);
  ASSERT_TRUE(w->fire());
  EXPECT_FALSE(marker->showing());
}

TEST_F(Kit, SpreadScattersShotsWithinItsConeAndRangeLimitsThem) {
  auto* d = target({0, 2, 50}, 1e6f);
  Weapon* w = gun({0, 2, 0});
  w->fireRate = 1000;
  w->damage = 1;
  w->ammo = w->magazineSize = 400;
  w->spread = 10;  // at 50 units the cone is ~8.8 units wide: most shots miss a 1-unit capsule
  frames(1);
  for (int i = 0; i < 400; ++i) {
    w->fire();
    frames(1, 0.002f);
  }
  float hits = 1e6f - d->hitPoints;
  EXPECT_GT(hits, 2);
  EXPECT_LT(hits, 200);
  // Out of range: nothing is hit.
  w->spread = 0;
  w->range = 40;
  float before = d->hitPoints;
  w->fire();
  EXPECT_FLOAT_EQ(d->hitPoints, before);
  EXPECT_EQ(w->lastHit(), "");
}

TEST_F(Kit, TheWeaponListTakesUpOnlyOwnedAndCarriedWeapons) {
  Object* p = player({0, 0, 0});
  auto* list = p->addComponent<WeaponList>();
  std::vector<Weapon*> ws;
  for (int i = 0; i < 4; ++i) {
    Weapon* w = gun({0, 0, 0});
    w->object().transform().setParent(&p->transform());
    ws.push_back(w);
    list->weapons.push_back(w);
  }
  ws[1]->owned = false;
  ws[3]->carried = false;
  list->firstWeapon = 1;  // not owned: the first one at hand is taken
  frames(1);
  EXPECT_EQ(list->current(), 0);
  EXPECT_TRUE(ws[0]->object().activeSelf());
  EXPECT_FALSE(ws[2]->object().activeSelf());
  EXPECT_FALSE(list->select(3));
  EXPECT_EQ(list->current(), 0);
  list->nextWeapon();
  EXPECT_EQ(list->current(), 2);
  EXPECT_FALSE(ws[0]->object().activeSelf());
  list->nextWeapon();
  EXPECT_EQ(list->current(), 0);

  // The trigger: a click pressed and released within one frame (a slow frame) fires once;
  // a click on an on-screen button is the button's, held or quick, while a press on the look
  // area (the view itself) fires.
  ui::install(engine);
  Object* canvas = createObject("Canvas");
  canvas->addComponent<ui::Canvas>();
  canvas->addComponent<ui::RectTransform>()->stretch();
  auto control = [&](const char* name, Vec2 pos) {
    Object* o = createObject(name, canvas);
    auto* rt = o->addComponent<ui::RectTransform>();
    rt->anchorMin = rt->anchorMax = {0, 0};
    rt->anchoredPosition = pos;
    rt->sizeDelta = {80, 80};
    return o;
  };
  int clicks = 0;
  control("Pause", {100, 100})->addComponent<ui::Button>()->onClick.addListener([&] { ++clicks; });
  control("Look", {300, 100})->addComponent<TouchLookArea>();
  struct Case {
    const char* where;
    Vec2 at;  // [pixels, origin bottom-left]
    bool quick;
    int shots, buttonClicks;
  };
  const Case cases[] = {
      {"nothing", {600, 300}, true, 1, 0},
      {"a button", {100, 100}, true, 0, 1},
      {"a button", {100, 100}, false, 0, 1},
      {"the look area", {300, 100}, true, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.where) + (c.quick ? ", quick" : ", held"));
    const int before = ws[0]->shotsFired();
    clicks = 0;
    engine.input().queue({InputEvent::Kind::PointerDown, {}, c.at});
    if (!c.quick) frames(3);
    engine.input().queue({InputEvent::Kind::PointerUp, {}, c.at});
    frames(30);
    EXPECT_EQ(ws[0]->shotsFired(), before + c.shots);
    EXPECT_EQ(clicks, c.buttonClicks);
  }
}

// A spare sidearm steps back once the weapon replacing it is owned; a scoped rifle's sights
// (Fire2 held) zoom the camera, slow the look, show the scope and put the model away; the shot
// that empties the magazine reloads by itself, which lowers the sights and dips the model.
TEST_F(Kit, SparesStepBackAndScopedSightsZoomTheViewUntilAReload) {
  terrain(0);
  Object* p = player({0, 0, 0});
  auto* fpc = p->addComponent<FirstPersonController>();
  fpc->lockCursor = false;
  Object* head = createObject("Head", p);
  auto* cam = head->addComponent<render::Camera>();
  cam->fieldOfView = 60;
  fpc->head = head;
  auto* list = p->addComponent<WeaponList>();
  list->camera = cam;
  std::vector<Weapon*> ws;
  for (int i = 0; i < 3; ++i) {
    Weapon* w = gun({0, 1, 0});
    w->object().transform().setParent(&p->transform());
    ws.push_back(w);
    list->weapons.push_back(w);
  }
  ws[0]->replacedBy = ws[1];
  ws[2]->scopeZoom = 4;
  ws[2]->magazineSize = ws[2]->ammo = 2;
  ws[2]->reloadTime = 1;
  Object* model = createObject("Model", &ws[2]->object());
  ws[2]->model = model;
  auto* scope = createObject("Scope")->addComponent<ScopeOverlay>();
  scope->list = list;
  frames(1);
  EXPECT_FALSE(ws[0]->carried);
  EXPECT_EQ(list->current(), 1);
  list->nextWeapon();
  list->nextWeapon();
  EXPECT_EQ(list->current(), 1) << "the cycle holds each weapon once";

  // Open sights: Fire2 does nothing (and the model stays in the hand).
  Object* openModel = createObject("Model", &ws[1]->object());
  ws[1]->model = openModel;
  engine.input().queue({InputEvent::Kind::KeyDown, "mouse 1"});
  frames(20);
  EXPECT_FALSE(list->aiming());
  EXPECT_TRUE(openModel->activeSelf());
  EXPECT_FLOAT_EQ(cam->fieldOfView, 60);
  auto turn = [&] {
    const float before = p->transform().eulerAngles().y;
    engine.input().queue({InputEvent::Kind::MouseDelta, {}, {}, {100, 0}});
    frames(1);
    return std::fmod(p->transform().eulerAngles().y - before + 360.0f, 360.0f);
  };
  const float usual = turn();
  EXPECT_GT(usual, 1);

  ASSERT_TRUE(list->select(2));
  frames(30);
  EXPECT_TRUE(list->aiming());
  EXPECT_NEAR(list->zoom(), 4, 0.02f);
  EXPECT_NEAR(cam->fieldOfView, 15, 0.1f);
  EXPECT_TRUE(scope->showing());
  EXPECT_FALSE(model->activeSelf()) << "the model is put away behind the scope";
  EXPECT_NEAR(turn(), usual * fpc->scopeLookScale, 1e-3f);

  // Two shots empty the magazine: the reload starts at once and lowers the sights.
  ASSERT_TRUE(ws[2]->fire());
  frames(15);
  ASSERT_TRUE(ws[2]->fire());
  EXPECT_TRUE(ws[2]->reloading());
  frames(30);
  EXPECT_FALSE(list->aiming());
  EXPECT_NEAR(cam->fieldOfView, 60, 0.1f);
  EXPECT_TRUE(model->activeSelf());
  EXPECT_LT(model->transform().localPosition().y, -0.05f) << "the reload shows in the hand";
  frames(40);
  EXPECT_FALSE(ws[2]->reloading());
  EXPECT_EQ(ws[2]->ammo, 2);
  EXPECT_NEAR(model->transform().localPosition().y, 0, 1e-5f);
  frames(30);
  EXPECT_TRUE(list->aiming()) << "still held: the sights come up again";

  // Let go: the view comes back to the settings' field of view.
  engine.input().queue({InputEvent::Kind::KeyUp, "mouse 1"});
  frames(30);
  EXPECT_FALSE(list->aiming());
  EXPECT_FLOAT_EQ(cam->fieldOfView, 60);
  EXPECT_FALSE(scope->showing());
}

TEST_F(Kit, ThePlayerWalksRunsJumpsAndFallsOffTheTerrainsEdge) {
  terrain(10);
  Object* p = player({0, 10, 0});
  auto* c = p->addComponent<FirstPersonController>();
  // The free cursor moving over the window before it is taken does not turn the view.
  engine.input().queue({InputEvent::Kind::PointerMove, {}, {100, 100}});
  engine.input().queue({InputEvent::Kind::PointerMove, {}, {700, 400}});
  frames(2);
  EXPECT_NEAR(p->transform().eulerAngles().y, 0, 1e-3f);
  EXPECT_NEAR(c->pitch(), 0, 1e-3f);
  EXPECT_TRUE(c->grounded());
  engine.input().queue({InputEvent::Kind::KeyDown, "w"});
  frames(60);
  engine.input().queue({InputEvent::Kind::KeyUp, "w"});
  frames(1);
  EXPECT_NEAR(p->transform().position().z, c->walkSpeed * 1.0f, 0.2f);
  EXPECT_FLOAT_EQ(p->transform().position().y, 10);
  // Turning right by the mouse, then running along +X.
  engine.input().queue({InputEvent::Kind::MouseDelta, "", {}, {900, 0}});  // 90 degrees
  frames(1);
  EXPECT_NEAR(p->transform().eulerAngles().y, 90, 0.5f);
  EXPECT_TRUE(engine.app().cursorLocked);
  // Escape lets the cursor go: the mouse no longer turns the view.
  engine.input().queue({InputEvent::Kind::KeyDown, "escape"});
  engine.input().queue({InputEvent::Kind::MouseDelta, "", {}, {300, 0}});
  frames(1);
  engine.input().queue({InputEvent::Kind::KeyUp, "escape"});
  EXPECT_FALSE(engine.app().cursorLocked);
  EXPECT_NEAR(p->transform().eulerAngles().y, 90, 0.5f);
  // A click on the view takes it again; a full-screen ad over the game lets it go meanwhile.
  engine.input().queue({InputEvent::Kind::PointerDown, {}, {400, 300}});
  engine.input().queue({InputEvent::Kind::PointerUp, {}, {400, 300}});
  frames(1);
  EXPECT_TRUE(engine.app().cursorLocked);
  engine.app().interrupted = true;
  frames(1);
  EXPECT_FALSE(engine.app().cursorLocked);
  engine.app().interrupted = false;
  frames(1);
  EXPECT_TRUE(engine.app().cursorLocked);
  // The mouse moved up looks up, or down with the look inverted.
  for (bool invert : {false, true}) {
    c->invertY = invert;
    const float before = c->pitch();
    engine.input().queue({InputEvent::Kind::MouseDelta, "", {}, {0, 100}});
    frames(1);
    EXPECT_NEAR(c->pitch() - before, invert ? 10 : -10, 1e-3f) << "inverted " << invert;
  }
  c->invertY = false;
  engine.input().queue({InputEvent::Kind::KeyDown, "left shift"});
  engine.input().queue({InputEvent::Kind::KeyDown, "w"});
  frames(30);
  engine.input().queue({InputEvent::Kind::KeyUp, "w"});
  engine.input().queue({InputEvent::Kind::KeyUp, "left shift"});
  frames(1);
  EXPECT_NEAR(p->transform().position().x, c->runSpeed * 0.5f, 0.3f);
  // A jump goes up and comes back down onto the ground.
  engine.input().queue({InputEvent::Kind::KeyDown, "space"});
  frames(10);
  EXPECT_GT(p->transform().position().y, 10.5f);
  engine.input().queue({InputEvent::Kind::KeyUp, "space"});
  frames(90);
  EXPECT_FLOAT_EQ(p->transform().position().y, 10);
  EXPECT_TRUE(c->grounded());
  // Beyond the edge there is no ground: the player falls.
  p->transform().setPosition({150, 10, 0});
  frames(90);
  EXPECT_LT(p->transform().position().y, 0);
  EXPECT_FALSE(c->grounded());
}

// A dialog takes the input while the player is in the air: the fall goes on to the ground, and
// nothing the player presses meanwhile moves or turns them.
TEST_F(Kit, WithTheInputOffAPlayerInTheAirStillFallsToTheGround) {
  terrain(10);
  Object* p = player({0, 30, 0});
  auto* c = p->addComponent<FirstPersonController>();
  frames(2);
  EXPECT_TRUE(engine.app().cursorLocked);
  c->inputEnabled = false;
  engine.input().queue({InputEvent::Kind::KeyDown, "w"});
  engine.input().queue({InputEvent::Kind::KeyDown, "space"});
  engine.input().queue({InputEvent::Kind::MouseDelta, "", {}, {900, 0}});
  frames(1);
  EXPECT_FALSE(engine.app().cursorLocked) << "the dialog's buttons can be clicked";
  EXPECT_LT(p->transform().position().y, 30);
  frames(120);
  EXPECT_FLOAT_EQ(p->transform().position().y, 10);
  EXPECT_TRUE(c->grounded());
  EXPECT_NEAR(p->transform().position().z, 0, 1e-4f);
  EXPECT_NEAR(p->transform().eulerAngles().y, 0, 1e-3f);
  // The input back: the held key walks again and the cursor is taken.
  c->inputEnabled = true;
  frames(30);
  EXPECT_GT(p->transform().position().z, 1);
  EXPECT_TRUE(engine.app().cursorLocked);
}

// The player's body: trees and walls stop it and it slides along them; the terrain's slopes,
// up to cliffs as steep as a ravine's walls, stay walkable.
TEST_F(Kit, TreesAndWallsStopThePlayerAndTheTerrainStaysWalkable) {
  terrain(10);
  Object* p = player({0, 10, 0});
  auto* c = p->addComponent<FirstPersonController>();
  Object* tree = createObject("Tree");
  tree->transform().setPosition({0, 10, 5});
  auto* trunk = tree->addComponent<CapsuleCollider>();
  trunk->setRadius(0.4f);
  trunk->setHeight(5);
  trunk->setCenter({0, 2.5f, 0});
  Object* wall = createObject("Wall");
  wall->transform().setPosition({0, 12, 13});  // its face at z = 12
  wall->addComponent<BoxCollider>()->setSize({60, 4, 2});
  auto keys = [&](std::initializer_list<const char*> down, int n) {
    for (const char* k : down) engine.input().queue({InputEvent::Kind::KeyDown, k});
    frames(n);
    for (const char* k : down) engine.input().queue({InputEvent::Kind::KeyUp, k});
    frames(1);
  };
  keys({"w"}, 120);  // 8 m straight at the trunk
  EXPECT_NEAR(p->transform().position().z, 5 - 0.8f, 0.05f);
  keys({"d"}, 30);  // 2 m aside, clear of it
  keys({"w"}, 180);
  EXPECT_NEAR(p->transform().position().z, 12 - 0.4f, 0.05f);
  const float x = p->transform().position().x;
  keys({"w", "d"}, 60);  // along the wall at the diagonal's sideways speed
  EXPECT_NEAR(p->transform().position().x - x, c->walkSpeed * std::sqrt(0.5f), 0.2f);
  EXPECT_NEAR(p->transform().position().z, 12 - 0.4f, 0.05f);
  EXPECT_FLOAT_EQ(p->transform().position().y, 10);
  EXPECT_TRUE(c->grounded());
}

TEST_F(Kit, ThePlayerClimbsTheTerrainsSlopesAndCliffs) {
  // Level at 10 up to z = 10, then 30 degrees up to z = 30, level, then a 75 degree cliff of 8 m
  // from z = 50.
  Object* t = createObject("Terrain");
  t->transform().setPosition({-100, 0, -100});
  auto data = std::make_shared<TerrainData>();
  data->setHeightmapResolution(401);  // half a metre a sample
  data->setSize({200, 50, 200});
  const float slope = std::tan(30 * mathf::kDeg2Rad), cliff = std::tan(75 * mathf::kDeg2Rad);
  data->setHeights([&](float, float lz) {
    const float z = lz - 100;
    return 10 + std::clamp(z - 10, 0.0f, 20.0f) * slope + std::clamp((z - 50) * cliff, 0.0f, 8.0f);
  });
  auto* terrain = t->addComponent<Terrain>();
  terrain->terrainData = data;
  t->addComponent<TerrainCollider>();
  Object* p = player({0, 10, 0});
  auto* c = p->addComponent<FirstPersonController>();
  engine.input().queue({InputEvent::Kind::KeyDown, "w"});
  float highest = 0;
  for (int i = 0; i < 60 * 20 && p->transform().position().z < 60; ++i) {
    frames(1);
    const Vec3 at = p->transform().position();
    // Never under the ground, and on the slope no higher than the foot's roundness lifts it.
    const float ground = terrain->sampleHeight(at);
    EXPECT_GE(at.y, ground - 0.02f) << "at z " << at.z;
    if (at.z > 12 && at.z < 28) {
      EXPECT_LT(at.y, ground + 0.1f) << "at z " << at.z;
    }
    highest = std::max(highest, at.y);
  }
  // Up the slope and over the cliff.
  EXPECT_GT(p->transform().position().z, 60);
  EXPECT_NEAR(highest, 10 + 20 * slope + 8, 0.2f);
  EXPECT_TRUE(c->grounded());
}

TEST_F(Kit, AFallenPlayerNeitherWalksTurnsNorFiresAndTheViewSinks) {
  terrain(10);
  Object* p = player({0, 10, 0});
  Object* head = createObject("Head", p);
  head->transform().setLocalPosition({0, 1.65f, 0});
  auto* c = p->addComponent<FirstPersonController>();
  c->head = head;
  auto* list = p->addComponent<WeaponList>();
  Weapon* w = gun({0, 0, 0});
  w->object().transform().setParent(&head->transform());
  list->weapons.push_back(w);
  frames(2);
  p->getComponent<PlayerVitals>()->takeDamage(500);
  engine.input().queue({InputEvent::Kind::KeyDown, "w"});
  engine.input().queue({InputEvent::Kind::KeyDown, "left ctrl"});
  engine.input().queue({InputEvent::Kind::MouseDelta, "", {}, {900, 0}});
  frames(60);
  EXPECT_NEAR(p->transform().position().z, 0, 1e-4f);
  EXPECT_NEAR(p->transform().eulerAngles().y, 0, 1e-3f);
  EXPECT_EQ(w->shotsFired(), 0);
  EXPECT_NEAR(head->transform().localPosition().y, 0.3f, 1e-3f);
  EXPECT_NEAR(head->transform().localEulerAngles().z, 28, 0.01f);
}

TEST_F(Kit, CreaturesNoticeThePlayerRunAtThemAndBiteUntilTheyDie) {
  terrain(5);
  Object* p = player({0, 5, 0});
  auto* vitals = p->getComponent<PlayerVitals>();
  int deaths = 0;
  vitals->onDeath.addListener([&] { ++deaths; });
  auto* near = target({0, 5, 30});
  auto* nearAi = near->object().addComponent<Creature>();
  nearAi->noticeRange = 40;
  nearAi->biteDamage = 25;
  nearAi->biteInterval = 1;
  auto* far = target({0, 5, -90});
  auto* farAi = far->object().addComponent<Creature>();
  farAi->noticeRange = 40;
  frames(2);
  EXPECT_EQ(nearAi->state(), Creature::State::Chase);
  EXPECT_EQ(farAi->state(), Creature::State::Idle);
  // 30 units at 6 units/s: in reach after about 4.6 s; then one bite a second.
  frames(60 * 4);
  EXPECT_FLOAT_EQ(vitals->hitPoints, 100);
  frames(60 * 2);
  EXPECT_EQ(nearAi->state(), Creature::State::Attack);
  EXPECT_LT(vitals->hitPoints, 100);
  EXPECT_FLOAT_EQ(near->transform().position().y, 5);  // on the ground all the way
  frames(60 * 5);
  EXPECT_FLOAT_EQ(vitals->hitPoints, 0);
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(nearAi->state(), Creature::State::Idle);  // nothing left to bite
  EXPECT_FLOAT_EQ(far->transform().position().z, -90);
  // A dead creature stops.
  far->applyDamage(1000);
  frames(1);
  EXPECT_EQ(farAi->state(), Creature::State::Dead);
}

// A zone's capsule: 1 unit in radius, its caps' centres 4 apart along its forward, which is
// turned to +X; the object is scaled by 2.
TEST_F(Kit, HitboxCapsulesAnswerRaysAtKnownDistances) {
  Object* parent = createObject("Bone");
  parent->transform().setLocalScale({2, 2, 2});
  Object* o = createObject("Zone", parent);
  o->transform().setLocalRotation(Quat::euler(0, 90, 0));
  auto* h = o->addComponent<Hitbox>();
  h->radius = 0.5f;
  h->length = 2;  // scaled: radius 1, caps at x = -2 and +2
  struct Case {
    const char* what;
    Vec3 origin, dir;
    float max, want;  // negative: a miss
  } cases[] = {
      {"the side, straight on", {0, 0, -10}, {0, 0, 1}, 100, 9},
      {"the side, off the axis", {1.5f, 0.6f, -10}, {0, 0, 1}, 100, 10 - 0.8f},
      {"an end cap along the axis", {-10, 0, 0}, {1, 0, 0}, 100, 7},
      {"a cap's round beyond the cylinder", {2.6f, 0, -10}, {0, 0, 1}, 100, 10 - 0.8f},
      {"passing above", {0, 1.1f, -10}, {0, 0, 1}, 100, -1},
      {"passing beyond the end", {3.2f, 0, -10}, {0, 0, 1}, 100, -1},
      {"out of reach", {0, 0, -10}, {0, 0, 1}, 8, -1},
      {"from inside", {0.5f, 0, 0}, {0, 0, 1}, 100, 0},
      {"pointing away", {0, 0, -10}, {0, 0, -1}, 100, -1},
  };
  frames(1);
  for (const Case& c : cases) {
    float t = h->raycast(c.origin, c.dir, c.max);
    if (c.want < 0)
      EXPECT_LT(t, 0) << c.what;
    else
      EXPECT_NEAR(t, c.want, 1e-3f) << c.what;
  }
  EXPECT_EQ(Hitbox::live().size(), 1u);
  h->setEnabled(false);
  EXPECT_TRUE(Hitbox::live().empty());
}

// A creature whose body capsule shots pass (its layer is not in the gun's mask) and whose hit
// zones, children of it as bones would be, take the shots: the head counts more. A hit wounds
// it: it flinches, then charges from beyond its notice range, faster; from behind it warns.
TEST_F(Kit, HitZonesScaleDamageAndAWoundedCreatureFlinchesChargesAndWarnsFromBehind) {
  terrain(0);
  Object* p = player({0, 0, 0});
  Object* view = createObject("Head", p);
  view->transform().setLocalPosition({0, 1.6f, 0});
  auto* d = target({0, 0, 80}, 100);
  Object& body = d->object();
  body.setLayer(9);
  auto zone = [&](const char* name, Vec3 at, float mult) {
    Object* z = createObject(name, &body);
    z->transform().setLocalPosition(at);
    auto* h = z->addComponent<Hitbox>();
    h->radius = 0.5f;
    h->zone = name;
    h->damageMultiplier = mult;
    return z;
  };
  zone("Head", {0, 2.5f, 0}, 2.5f);
  zone("Body", {0, 1, 0}, 1.0f);
  auto* ai = body.addComponent<Creature>();
  ai->noticeRange = 40;
  ai->runSpeed = 5;
  ai->warningClip = audio::gen::tone("Hiss", 3000, 0.3f);
  auto* a = body.addComponent<anim::Animation>();
  for (const char* n : {"Idle", "Run", "Hit"}) {
    auto c = std::make_shared<anim::AnimationClip>(n, anim::WrapMode::Loop);
    c->length = 0.5f;
    a->addClip(c);
  }
  Weapon* w = gun({0, 2.5f, 70});
  w->damage = 10;
  w->fireRate = 100;
  w->hitMask = ~(1u << 9);
  frames(2);
  EXPECT_EQ(ai->state(), Creature::State::Idle);  // 80 away, notices at 40

  ASSERT_TRUE(w->fire());  // level with the head
  EXPECT_EQ(w->lastZone(), "Head");
  EXPECT_FLOAT_EQ(d->hitPoints, 75);
  w->transform().setPosition({0, 1, 70});
  frames(1);
  ASSERT_TRUE(w->fire());  // the body
  EXPECT_EQ(w->lastZone(), "Body");
  EXPECT_FLOAT_EQ(d->hitPoints, 65);
  EXPECT_EQ(w->creatureHits(), 2);
  EXPECT_EQ(w->headHits(), 1);
  w->object().setActive(false);

  frames(2);
  EXPECT_TRUE(ai->wounded());
  EXPECT_EQ(ai->state(), Creature::State::Chase) << "charges from beyond its notice range";
  EXPECT_TRUE(a->isPlaying("Hit")) << "a flinch first";
  frames(30);
  EXPECT_TRUE(a->isPlaying("Run"));
  EXPECT_FALSE(a->isPlaying("Hit"));
  const float z0 = body.transform().position().z;
  frames(60);
  EXPECT_NEAR(z0 - body.transform().position().z, 5 * ai->woundedSpeedFactor, 0.2f);

  // The player looks away: coming at them from behind it calls once within its range.
  p->transform().setEulerAngles({0, 180, 0});
  const int before = effectsPlayed();
  body.transform().setPosition({0, 0, ai->warningRange + 5});
  frames(30);
  EXPECT_EQ(effectsPlayed(), before) << "not yet in range";
  frames(60 * 2);
  EXPECT_EQ(effectsPlayed(), before + 1);

  // Dead, it lies still and its zones stop taking shots.
  d->applyDamage(1000);
  frames(1);
  EXPECT_EQ(ai->state(), Creature::State::Dead);
  for (auto* c : body.getComponentsInChildren<Collider>()) EXPECT_FALSE(c->enabled());
  for (auto* h : body.getComponentsInChildren<Hitbox>()) EXPECT_FALSE(h->enabled());
  w->object().setActive(true);
  w->transform().setPosition(body.transform().position() + Vec3{0, 2.5f, -10});
  frames(1);
  w->fire();
  EXPECT_EQ(w->lastHit(), "") << "shots pass a dead body";
}

TEST_F(Kit, TheDamageFlashAnswersEachHitAndStaysFaintWhileThePointsAreLow) {
  Object* p = player({0, 0, 0});
  auto* vitals = p->getComponent<PlayerVitals>();
  auto* flash = createObject("Flash")->addComponent<DamageFlash>();
  flash->vitals = vitals;
  frames(1);
  EXPECT_EQ(flash->alpha(), 0);  // no hit yet
  vitals->takeDamage(0);
  EXPECT_EQ(flash->alpha(), 0);  // a hit that takes nothing shows nothing
  vitals->takeDamage(10);
  EXPECT_FLOAT_EQ(flash->alpha(), flash->flashAlpha);
  frames(15);  // a quarter of a second: half faded
  EXPECT_NEAR(flash->alpha(), flash->flashAlpha / 2, 0.02f);
  frames(30);
  EXPECT_EQ(flash->alpha(), 0);
  vitals->takeDamage(65);  // 25 of 100 left: below the low share
  frames(60);
  EXPECT_FLOAT_EQ(flash->alpha(), flash->lowAlpha);
}

TEST_F(Kit, OverTheNavMeshCreaturesWalkAroundAWallToThePlayer) {
  auto& nav = nav::install(engine);
  terrain(5);
  // A wall between the creature and the player: the straight way is blocked.
  Object* wall = createObject("Wall");
  wall->transform().setPosition({0, 8, 15});
  wall->addComponent<BoxCollider>()->setSize({30, 6, 1});
  Object* p = player({0, 5, 0});
  auto* d = target({0, 5, 30});
  d->object().addComponent<Rigidbody>()->setIsKinematic(true);  // not part of the mesh
  auto* ai = d->object().addComponent<Creature>();
  auto mover = std::make_unique<NavMover>(0.5f);
  NavMover* m = mover.get();
  ai->setMover(std::move(mover));
  // While the mesh is on its way the creature waits for it (the straight way is into the wall).
  nav.settings().asyncTriangles = 0;
  nav.rebuild();
  ASSERT_TRUE(nav.building());
  const Vec3 start = d->transform().position();
  frames(1);
  EXPECT_EQ(d->transform().position(), start);
  nav.waitUntilReady();
  ASSERT_TRUE(nav.ready());
  float minX = 0;
  for (int i = 0; i < 60 * 15 && ai->state() != Creature::State::Attack; ++i) {
    frames(1);
    minX = std::max(minX, std::fabs(d->transform().position().x));
  }
  EXPECT_TRUE(m->usingNav());
  EXPECT_EQ(ai->state(), Creature::State::Attack);
  EXPECT_GT(minX, 14.0f);  // went round the wall's end
  frames(120);
  EXPECT_LT(p->getComponent<PlayerVitals>()->hitPoints, 100);
}

// A hunted player who walks away, then is somewhere else at once: over the nav mesh the creature
// keeps after them, and gets a new way to where they are now.
TEST_F(Kit, OverTheNavMeshACreatureFollowsAPlayerWhoWalksOrIsMovedFar) {
  auto& nav = nav::install(engine);
  terrain(5);
  Object* p = player({0, 5, 0});
  auto* d = target({0, 5, 50});
  d->object().addComponent<Rigidbody>()->setIsKinematic(true);
  auto* ai = d->object().addComponent<Creature>();
  ai->noticeRange = 200;
  ai->setMover(std::make_unique<NavMover>(0.5f));
  frames(2);
  nav.waitUntilReady();
  ASSERT_TRUE(nav.ready());
  auto flat = [](Vec3 a, Vec3 b) { return Vec2::distance({a.x, a.z}, {b.x, b.z}); };
  // Walking away sideways at 3 units a second, in steps far below a unit: it closes in.
  for (int i = 0; i < 60 * 12 && ai->state() != Creature::State::Attack; ++i) {
    p->transform().setPosition(p->transform().position() + Vec3(0.05f, 0, 0));
    frames(1);
  }
  EXPECT_EQ(ai->state(), Creature::State::Attack);
  EXPECT_LT(flat(d->transform().position(), p->transform().position()), ai->attackRange + 0.5f);
  // Gone far in a moment, behind the creature: it turns and comes.
  p->transform().setPosition(p->transform().position() + Vec3(-60, 0, 40));
  frames(1);
  EXPECT_EQ(ai->state(), Creature::State::Chase);
  for (int i = 0; i < 60 * 20 && ai->state() != Creature::State::Attack; ++i) frames(1);
  EXPECT_EQ(ai->state(), Creature::State::Attack);
  EXPECT_LT(flat(d->transform().position(), p->transform().position()), ai->attackRange + 0.5f);
}

TEST_F(Kit, TheTouchStickGivesADirectionFromWhereItIsHeld) {
  Object* o = createObject("Stick");
  auto* s = o->addComponent<TouchStick>();
  ui::Rect r{100, 100, 200, 200};  // centre (200, 200), radius 100
  s->pointerDown({250, 200}, r);
  EXPECT_NEAR(s->value().x, 0.5f, 1e-5f);
  s->pointerDrag({200, 0}, r);  // above the centre, beyond the rim: up, held to length 1
  EXPECT_NEAR(s->value().x, 0, 1e-5f);
  EXPECT_NEAR(s->value().y, 1, 1e-5f);
  s->pointerUp({200, 0}, r, false);
  EXPECT_EQ(s->value(), Vec2{});
}

}  // namespace
}  // namespace engine::fps

namespace engine::fps {
namespace {

TEST_F(Kit, TheControllersLookStickTurnsAtARateAndItsRestIsStill) {
  terrain(10);
  Object* p = player({0, 10, 0});
  auto* c = p->addComponent<FirstPersonController>();
  Input& in = engine.input();
  auto axis = [&](const char* name, float v) {
    InputEvent e{InputEvent::Kind::PadAxis, name};
    e.pointerId = 1;
    e.delta.x = v;
    in.queue(e);
  };
  in.queue({InputEvent::Kind::PadAdded, "pad", {}, {}, 1});
  axis("rightx", 0.1f);  // a stick resting off centre: inside the dead zone
  frames(30);
  EXPECT_NEAR(p->transform().eulerAngles().y, 0, 1e-3f);
  axis("rightx", 1);
  frames(30);  // half a second at full deflection
  EXPECT_NEAR(p->transform().eulerAngles().y, c->stickTurnSpeed * 0.5f, 1.0f);
  axis("rightx", 0);
  axis("righty", 1);  // up looks up
  frames(15);
  EXPECT_NEAR(c->pitch(), -c->stickPitchSpeed * 0.25f, 1.0f);
}

}  // namespace
}  // namespace engine::fps
