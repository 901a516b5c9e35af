// The action-RPG layer's behaviours and records: projectiles against walls and characters, the
// damage zone, the start-up push, the bars, the small behaviours, the final shot, the delayed
// projectile, and the records' defaults.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <limits>

#include "combat/GlobalConditionC.h"
#include "combat/HealthBarC.h"
#include "combat/LastBullet.h"
#include "combat/Projectiles.h"
#include "combat/Records.h"
#include "combat/SmallBehaviours.h"
#include "engine/anim/animation.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/gui/gui.h"
#include "engine/kits/rpg/rpg.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"

using namespace engine;
using engine::rpg::BulletStatus;
using engine::rpg::CharacterStatus;

namespace {

// Each test gets a fresh engine with physics, animation and GUI installed. Tests build objects
// with the helpers, step time with frames(), then look at health, positions and the names of root
// objects.
class Combat : public testing::Test {
 protected:
  Combat() {
    physics::install(engine);
    anim::install(engine);
    gui::install(engine);
    // A fixed seed makes random draws, such as the spread of the final shot, the same on every
    // run.
    engine::random().setSeed(11);
  }
  // Steps are 1/60 s by default, so 60 frames are one second of game time at time scale 1. Physics
  // advances in its own 0.02 s steps, so a frame does not always contain one.
  void frames(int n, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) engine.frame(dt);
  }
  Object* wall(Vec3 at, const char* tag = "Wall") {
    Object* w = createObject("Wall");
    w->setTag(tag);
    w->transform().setPosition(at);
    // The box is centred on the object and 0.5 deep, so a wall at z = 8 has its near face at z =
    // 7.75.
    w->addComponent<BoxCollider>()->setSize({4, 4, 0.5f});
    return w;
  }
  CharacterStatus* character(const char* tag, Vec3 at) {
    Object* o = createObject(tag);
    o->setTag(tag);
    o->transform().setPosition(at);
    // Raised by 1 so that the object's position is at the feet and projectiles fired at y = 1 meet
    // the body.
    o->addComponent<CapsuleCollider>()->setCenter({0, 1, 0});
    auto* s = o->addComponent<CharacterStatus>();
    // With no defence a hit costs exactly its damage, so one 25-point bolt takes health from 100
    // to 75. The expected values in the tests below rest on this.
    s->status.def = 0;
    s->showPopup = false;
    return s;
  }
  // A projectile: a trigger sphere on a kinematic body, with (or without) a bullet status.
  Object* projectile(Vec3 at, bool withStatus = true) {
    Object* p = createObject("Bolt");
    p->transform().setPosition(at);
    auto* rb = p->addComponent<Rigidbody>();
    rb->setUseGravity(false);
    // With gravity off and a kinematic body, only the behaviour under test moves the projectile.
    rb->setIsKinematic(true);
    auto* c = p->addComponent<SphereCollider>();
    c->setRadius(0.25f);
    c->setIsTrigger(true);
    // The second test argument leaves the status out, to check that a behaviour copes without one.
    // The shooter is null; a test that needs one calls Setting again.
    if (withStatus) p->addComponent<BulletStatus>()->Setting(25, "Player", nullptr);
    return p;
  }
  TemplateRef marker(const char* name) {
    return engine.resources().addTemplate(name, [](Object&) {});
  }
  // Looks at root objects only, so a clone parented to something else is not counted. Clones carry
  // the suffix, as in "Sparks(Clone)".
  int count(const char* name) {
    int n = 0;
    for (Object* r : engine.roots()) n += r->name() == name;
    return n;
  }
  Engine engine;
};

// ---------------------------------------------------------------------------------------------
// Projectiles
// ---------------------------------------------------------------------------------------------
TEST_F(Combat, StraightProjectilesStopAtWallsButNotAtCharacters) {
  // The enemy stands at z = 3, between the start and the wall, so the bolt has to pass it before
  // it can reach the wall.
  CharacterStatus* enemy = character("Enemy", {0, 0, 3});
  wall({0, 1, 8});
  Ref<Object> p = projectile({0, 1, 0});
  p->getComponent<BulletStatus>()->penetrate = true;  // passes the enemy: only the wall ends it
  p->getComponent<BulletStatus>()->hitEffect = marker("Sparks");
  auto* shot = p->addComponent<BulletShotC>();
  shot->relativeDirection = {0, 0, 2};  // length 2: twice the speed
  shot->Speed = 10;
  // Long enough that the bolt cannot expire within the 30 frames run here, so its end must come
  // from the wall.
  shot->duration = 5;
  frames(15);  // 0.25 s at 20 units/s
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->transform().position().z, 5.0f, 0.01f) << "15 frames of 1/3 unit";
  EXPECT_EQ(enemy->health, 75) << "the bullet status hurt it on the way";
  // The bolt's front touches the wall's near face when its centre is at 7.5, about 23 frames in at
  // 1/3 unit a frame, so 30 frames are enough.
  frames(15);
  EXPECT_FALSE(p) << "the wall stopped it";
  EXPECT_EQ(count("Sparks(Clone)"), 1);
}

TEST_F(Combat, AnExplodingProjectileBlowsUpOnceForTwoWallsInOneStep) {
  CharacterStatus* enemy = character("Enemy", {3, 0, 0});
  // The walls reach from z = -0.05 to 0.45 and from -0.45 to 0.05, so the bolt at z = 0 overlaps
  // both from the start and gets two contacts together.
  wall({0, 1, 0.2f});
  wall({0, 1, -0.2f});
  Ref<Object> p = projectile({0, 1, 0});
  auto* status = p->getComponent<BulletStatus>();
  status->bombHit.enable = true;
  // The enemy is 3 units away, inside the blast but clear of the bolt itself. Its health therefore
  // counts the blasts: 75 after one, 50 after two.
  status->bombHit.bombRadius = 5;
  status->bombHit.bombEffect = marker("Boom");
  // Speed 0 keeps the bolt between the walls, so the contacts do not depend on movement.
  p->addComponent<BulletShotC>()->Speed = 0;
  frames(3);
  EXPECT_FALSE(p);
  EXPECT_EQ(count("Boom(Clone)"), 1);
  EXPECT_EQ(enemy->health, 75) << "one blast";
}

TEST_F(Combat, AStraightProjectileWithoutItsStatusStillExpires) {
  // Placed high up with nothing around it, so only the timer can remove it. With 0.5 s to live it
  // is still there after 20 frames (0.33 s) and gone after 40 (0.67 s).
  Ref<Object> p = projectile({0, 50, 0}, false);
  p->addComponent<BulletShotC>()->duration = 0.5f;
  frames(20);
  EXPECT_TRUE(p);
  frames(20);
  EXPECT_FALSE(p);
}

TEST_F(Combat, StickyProjectilesTakeOnlyTheShootersDepth) {
  struct Case {
    bool shooterGone;
    Vec3 want;
    bool parented;
  };
  // The shooter is at (10, 0, 7) and the bolt at (1, 2, 3). Only z is taken over, giving (1, 2,
  // 7), and the bolt becomes a child. With the shooter gone it keeps its own position and has no
  // parent.
  for (Case c : {Case{false, {1, 2, 7}, true}, Case{true, {1, 2, 3}, false}}) {
    SCOPED_TRACE(c.shooterGone ? "shooter gone" : "shooter there");
    Object* shooter = createObject("Shooter");
    shooter->transform().setPosition({10, 0, 7});
    Ref<Object> p = projectile({1, 2, 3});
    p->getComponent<BulletStatus>()->Setting(10, "Player", shooter);
    p->addComponent<BulletSetParentC>()->duration = 0.5f;
    // The status already refers to the shooter here, but the sticky behaviour has not run a frame
    // yet, so it meets a reference whose object is gone.
    if (c.shooterGone) destroy(shooter);  // in the frame it fired
    frames(1);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->transform().position(), c.want);
    EXPECT_EQ(p->parent() != nullptr, c.parented);
    // 40 frames are 0.67 s, past the 0.5 s duration set above.
    frames(40);
    EXPECT_FALSE(p) << "expires either way";
    if (!c.shooterGone) destroy(shooter);
    // A frame between the cases clears the destroyed objects before the next pair is built.
    frames(1);
  }
}

TEST_F(Combat, PenetratingStickyProjectilesPassWalls) {
  for (bool penetrate : {false, true}) {
    Ref<Object> p = projectile({0, 1, 0});
    p->getComponent<BulletStatus>()->hitEffect = marker("Chips");
    p->addComponent<BulletSetParentC>()->penetrate = penetrate;
    // The wall is put right on the bolt, so contact comes with the first physics step; three
    // frames (0.05 s) leave room for two. Without penetrate the bolt ends and leaves one hit
    // effect, with it the bolt stays and leaves none.
    Object* w = wall({0, 1, 0});
    frames(3);
    EXPECT_EQ(bool(p), penetrate);
    EXPECT_EQ(count("Chips(Clone)"), penetrate ? 0 : 1);
    destroy(p.get());
    destroy(w);
    // Effects left from the first pass would be counted in the second, which expects none.
    for (Object* r : engine.roots())
      if (r->name() == "Chips(Clone)") destroy(r);
    frames(1);
  }
}

TEST_F(Combat, ChildProjectilesTakeTheirMastersDamageWhileItLasts) {
  Ref<Object> master = projectile({0, 30, 0});
  master->getComponent<BulletStatus>()->Setting(60, "Enemy", nullptr);
  Object* child = projectile({5, 30, 0});
  child->getComponent<BulletStatus>()->Setting(7, "Player", nullptr);
  // The child starts with damage 7 and the tag "Player". After one frame both come from the
  // master: 60 and "Enemy".
  child->addComponent<BulletChildGetDamageC>()->master = master.get();
  frames(1);
  EXPECT_EQ(child->getComponent<BulletStatus>()->damage, 60);
  EXPECT_EQ(child->getComponent<BulletStatus>()->shooterTag, "Enemy");

  Object* kept = master.get();
  destroy(kept);
  // The destroyed master must be gone before the orphan is set up, so that master.get() below no
  // longer yields a live object.
  frames(1);
  Object* orphan = projectile({-5, 30, 0});
  orphan->getComponent<BulletStatus>()->Setting(7, "Player", nullptr);
  orphan->addComponent<BulletChildGetDamageC>()->master = master.get();
  frames(1);
  EXPECT_EQ(orphan->getComponent<BulletStatus>()->damage, 7)
      << "a gone master leaves its own values";
}

// Starting inside the zone counts as an entry. Staying for ten frames costs 30 once, so health
// goes from 100 to 70; leaving and coming back takes it to 40.
TEST_F(Combat, DamageZonesHurtThePlayerOncePerEntry) {
  Object* zone = createObject("Lava");
  auto* box = zone->addComponent<BoxCollider>();
  box->setSize({2, 2, 2});
  box->setIsTrigger(true);
  zone->addComponent<DamageAreaC>()->damage = 30;
  CharacterStatus* hero = character("Player", {0, 0, 0});
  CharacterStatus* monster = character("Enemy", {0.2f, 0, 0});
  auto* body = hero->object().addComponent<Rigidbody>();
  body->setIsKinematic(true);
  frames(10);
  EXPECT_EQ(hero->health, 70);
  EXPECT_EQ(monster->health, 100);
  hero->transform().setPosition({10, 0, 0});
  // Five frames (0.083 s) hold several physics steps, so the exit is noticed before the hero
  // returns. Moving out and back within one step would not register as a new entry.
  frames(5);
  hero->transform().setPosition({0, 0, 0});
  frames(5);
  EXPECT_EQ(hero->health, 40) << "again on re-entry";
}

TEST_F(Combat, StartUpPushAndTurn) {
  Object* rock = createObject("Rock");
  rock->transform().setEulerAngles({0, 90, 0});
  rock->addComponent<SphereCollider>();
  auto* rb = rock->addComponent<Rigidbody>();
  rb->setUseGravity(false);
  rock->addComponent<AutoAddForce>();  // 3500 along its own back: world -x here
  frames(2);                           // one physics step of 0.02 s
  // One step of 0.02 s gives 3500 x 0.02 = 70 at mass 1. A push repeated in a second step would
  // show as 140, so the number of frames run above matters.
  EXPECT_NEAR(rb->velocity().x, -70.0f, 0.5f);
  EXPECT_NEAR(rb->velocity().z, 0.0f, 0.01f);

  Object* sign = createObject("Sign");
  sign->addComponent<AutoSetRotation>()->rotationSet = {0, 45, 0};
  frames(1);
  EXPECT_EQ(sign->transform().rotation(), Quat::euler(0, 45, 0));
}

// ---------------------------------------------------------------------------------------------
// Bars and small behaviours
// ---------------------------------------------------------------------------------------------
TEST(HealthBar, WidthsAndLabels) {
  struct Case {
    int32_t value;
    float maximum;
    float width;
    const char* label;
  };
  // The large value needs care with types: 30000000 x 100 is 3000000000, above the 32-bit limit of
  // 2147483647, and must still give 60 percent, or 96. In the last row the division by 1e-30
  // exceeds the range of a float.
  const Case cases[] = {
      {125, 250, 80, "125/250"},
      {250, 250, 160, "250/250"},
      {0, 100, 0, "0/100"},
      {50, 0, 0, "50/0"},  // no maximum: no bar
      {50, -10, 0, "50/-10"},
      {-20, 100, 0, "-20/100"},                                   // below 0: no bar
      {30000000, 50000000, 96, "30000000/50000000"},              // x 100 passes 32 bits
      {std::numeric_limits<int32_t>::max(), 1e-30f, 0, nullptr},  // not finite: no bar
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_NEAR(HealthBarC::barWidth(c.value, c.maximum, 1.6f), c.width, 1e-3f);
    // The overflow row has no label, as only its width is of interest.
    if (c.label) {
      EXPECT_EQ(HealthBarC::label(c.value, c.maximum), c.label);
    }
  }
}

TEST_F(Combat, TheBarsDrawThePlayersStatusInOrder) {
  // Health is 125 of 250, so its bar is 80 wide; mana is 100 of 100, so its bar is the full 160;
  // no experience gives width 0.
  CharacterStatus* hero = character("Player", {0, 0, 0});
  hero->status.maxHealth = 250;
  hero->health = 125;
  hero->mana = 100;
  hero->exp = 0;
  hero->level = 5;
  Object* hud = createObject("Hud");
  hud->addComponent<HealthBarC>();
  frames(1);
  const auto& r = gui::records();
  // Order matters because later records draw over earlier ones: the background, then the health,
  // mana and experience bars, then the level, health and mana texts. The empty experience bar is
  // still recorded.
  ASSERT_EQ(r.size(), 7u);
  EXPECT_EQ(r[0].rect, (gui::Rect{20, 20, 310, 115}));
  EXPECT_EQ(r[1].rect, (gui::Rect{152, 48, 80, 19}));
  EXPECT_EQ(r[2].rect, (gui::Rect{152, 71, 160, 19}));
  EXPECT_EQ(r[3].rect, (gui::Rect{152, 94, 0, 8}));
  EXPECT_EQ(r[4].text, "5");
  EXPECT_EQ(r[5].text, "125/250");
  // The text takes the full bar's rectangle, 160 wide, and not the 80 of the filled part, so it
  // does not move as health falls.
  EXPECT_EQ(r[5].rect, (gui::Rect{152, 48, 160, 19}));
  EXPECT_EQ(r[6].text, "100/100");

  // Capture begins before the player is replaced, so that the first message is caught.
  LogCapture log;
  // This object has no character status, so the bars have nothing to read: they draw nothing and
  // say so once over three frames.
  hud->getComponent<HealthBarC>()->player = createObject("Statue");
  frames(3);
  EXPECT_TRUE(gui::records().empty());
  EXPECT_EQ(log.count("please assign a player"), 1) << "one line, not one a frame";
}

TEST_F(Combat, SpinsAndBobs) {
  Object* coin = createObject("Coin");
  coin->addComponent<Rotate>();
  // Both runs last one second. The first turns 30 x 0.5 = 15 degrees and the second adds 60 x 0.5
  // = 30, which gives 45; a rate per second would add the same amount in each.
  frames(30, 1.0f / 30);
  EXPECT_NEAR(coin->transform().eulerAngles().y, 15, 1e-3f) << "per frame, not per second";
  frames(60, 1.0f / 60);
  EXPECT_NEAR(coin->transform().eulerAngles().y, 45, 1e-3f);

  Object* orb = createObject("Orb");
  orb->addComponent<UpDownObjectC>();
  // The peak has to be tracked during the run, as the orb is on its way down again by the end of
  // the 2.4 s.
  float top = 0;
  for (int i = 0; i < 120; ++i) {
    frames(1, 0.02f);
    // 5.1 is 51 steps of 0.02 s at 5 units/s, and the tolerance of 0.15 allows for a turn one step
    // earlier or later.
    top = std::max(top, orb->transform().position().y);
  }
  EXPECT_NEAR(top, 5.1f, 0.15f) << "rises about a second at 5 units/s";
  EXPECT_LT(orb->transform().position().y, 3.0f) << "then sinks";
}

TEST_F(Combat, ShakeAndAnimationTweaks) {
  Object* camObj = createObject("Main Camera");
  camObj->setTag("MainCamera");
  camObj->addComponent<render::Camera>();
  auto* follow = camObj->addComponent<rpg::FollowCamera>();
  follow->target = createObject("Hero");
  // The follow camera gets a frame of its own first, so the shake starts on a camera that is
  // already running.
  frames(1);
  createObject("Blast")->addComponent<ShakeCameraC>();
  frames(1);
  EXPECT_TRUE(follow->shaking());

  LogCapture log;
  // No model is set here. Two frames with a single message show that the complaint is not
  // repeated.
  createObject("Tweak")->addComponent<SetAnimationSpeedC>();
  frames(2);
  EXPECT_EQ(log.count("Please assign the model"), 1);

  Object* model = createObject("Model");
  auto* anim = model->addComponent<anim::Animation>();
  auto run = std::make_shared<anim::AnimationClip>("Run", anim::WrapMode::Loop);
  auto fly = std::make_shared<anim::AnimationClip>("Fly", anim::WrapMode::Loop);
  anim->addClip(run);
  auto* tweak = createObject("Tweak2")->addComponent<SetAnimationSpeedC>();
  tweak->model = model;
  // Only Run has been added to the model. It gets its new speed before Fly is looked up, so a list
  // with an unknown clip is applied up to that point and not undone.
  tweak->animations = {run, fly, run};
  frames(1);
  EXPECT_FLOAT_EQ(anim->state("Run")->speed, 1.5f);
  EXPECT_EQ(log.count("the model has no clip \"Fly\""), 1) << "stops at the unknown clip";
}

// ---------------------------------------------------------------------------------------------
// The final shot and the delayed projectile
// ---------------------------------------------------------------------------------------------
TEST_F(Combat, TheFinalShotLeavesTheViewsCentre) {
  // Both sizes are odd, so the centre lies at (640.5, 360.5). Halving in whole numbers would give
  // 640 and 360 and turn the shot slightly off the view, which the check at spread 0 would notice.
  engine.app().setScreenSize(1281, 721);
  Object* camObj = createObject("Eye");
  camObj->transform().setPosition({3, 4, 5});
  camObj->transform().setEulerAngles({10, 30, 0});
  auto* cam = camObj->addComponent<render::Camera>();
  auto* lb = createObject("Rifle")->addComponent<LastBullet>();
  lb->Bullets = engine.resources().addTemplate("Round", [](Object&) {});
  // A camera exists, but it is neither assigned nor tagged yet, so it is not found.
  EXPECT_EQ(lb->FinalBullet(), nullptr) << "no camera at all: nothing fired";
  camObj->setTag("MainCamera");
  // This shot counts too: with the 50 at each of the two spreads it makes the 101 clones expected
  // below.
  Object* fallback = lb->FinalBullet();
  ASSERT_NE(fallback, nullptr) << "the main camera stands in for an unset one";
  lb->NormalCamera = cam;
  for (int spread : {0, 10}) {
    SCOPED_TRACE(spread);
    lb->Spread = spread;
    // Only the widest angle is kept: at spread 0 it bounds every shot, and at spread 10 it shows
    // that at least one shot really strayed.
    float widest = 0;  // [degrees]
    for (int i = 0; i < 50; ++i) {
      Object* b = lb->FinalBullet();
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->transform().position(), Vec3(3, 4, 5));
      widest =
          std::max(widest, Vec3::angle(b->transform().forward(), camObj->transform().forward()));
    }
    if (spread == 0) {
      EXPECT_LT(widest, 1e-3f) << "exactly along the view";
    } else {
      EXPECT_GT(widest, 0.25f) << "seeded draws spread the shots";
      // 0.01 on both axes together is a slope of about 0.0141, or 0.81 degrees, so 1 degree is a
      // true upper bound with a little room.
      EXPECT_LT(widest, 1.0f) << "by at most 0.01 an axis";
    }
  }
  frames(1);
  EXPECT_EQ(count("Round(Clone)"), 101);
  // 302 frames are about 5.03 s, just over the clones' lifetime.
  frames(5 * 60 + 2);
  EXPECT_EQ(count("Round(Clone)"), 0) << "each clone lives LifeTimeBullet";
}

TEST_F(Combat, DelayedProjectilesHangFlyAndExpireInScaledTime) {
  for (bool withParts : {true, false}) {
    SCOPED_TRACE(withParts ? "with status and body" : "bare");
    // At time scale 0 the 120 frames below pass no game time. A timer on unscaled time would have
    // used up two seconds and ended the projectile.
    engine.time().setTimeScale(0);
    Ref<Object> p = withParts ? projectile({0, 20, 0}) : createObject("Bare");
    // The bare object does not come from projectile(), so it needs the same starting position set
    // by hand.
    if (!withParts) p->transform().setPosition({0, 20, 0});
    auto* d = p->addComponent<DelayBulletMove>();
    d->relativeDirection = {0, 0, 2};
    frames(120);
    ASSERT_TRUE(p) << "paused: it neither moves nor expires";
    EXPECT_EQ(p->transform().position(), Vec3(0, 20, 0));
    engine.time().setTimeScale(1);
    // 59 frames stop just short of the one-second hang, so the projectile must not have moved at
    // all.
    frames(59);
    EXPECT_EQ(p->transform().position(), Vec3(0, 20, 0)) << "hanging";
    frames(31);
    ASSERT_TRUE(p);
    // 90 frames are 1.5 s, half a second of it in flight. The direction of length 2 doubles a
    // speed of 20 to 40 units/s, giving z = 20; the tolerance covers one frame of travel, 0.67.
    EXPECT_NEAR(p->transform().position().z, 20.0f, 1.0f) << "half a second at twice the speed";
    // Now 121 frames, or 2.02 s, have passed since time resumed. The hang counts towards the
    // projectile's life.
    frames(31);
    EXPECT_FALSE(p);
  }
}

TEST_F(Combat, ADelayedProjectileTouchingAWallWhileHangingExplodes) {
  CharacterStatus* enemy = character("Enemy", {2, 0, 0});
  Ref<Object> p = projectile({0, 1, 0});
  p->getComponent<BulletStatus>()->bombHit.enable = true;
  p->addComponent<DelayBulletMove>();
  wall({0, 1, 0});
  // Three frames are far inside the hang, so the contact has to work before the projectile ever
  // flies.
  frames(3);
  EXPECT_FALSE(p);
  // The blast radius is left at its default of 20, which reaches the enemy 2 units away, for a
  // single hit of 25.
  EXPECT_EQ(enemy->health, 75);
}

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------
TEST(Records, Defaults) {
  // The records are const objects without initialisers, which the language allows only when a
  // class sets its own defaults. A plain number added to such a record without a default value can
  // stop this test from compiling.
  const ItemDataC items;
  const ItemDataC::Equip e;
  const ItemDataC::Usable u;
  const SkillSetting s;
  const SkillAdditionHit h;
  const SkillSlot slot;
  const Ingredients ing;
  const CraftData craft;
  const AiModeSet ai;
  const EffectData fx;
  const RampAsset ramp;
  const StatusParam st;
  const HiddenStat hidden;
  const FallDamage fall;
  const BombHit bomb;
  const Resist resist;
  const TextDialogue page;
  const ShopBuyInfo shop;
  const SkillDataC skills;
  const CharacterDataC chars;
  const CraftingDataC crafting;
  auto str = [](auto v) { return fmt::format("{}", v); };
  // Each row holds two pairs: the label with the actual text, then an empty label with the
  // expected text. Several fields are often joined without a separator, so "011false" is id 0,
  // level 1, one point and not learned. The last row reads static members shared by the whole
  // program, so a test that changes them must put them back.
  const std::pair<std::string, std::string> rows[][2] = {
      {{"items", str(items.usableItem.size()) + "," + str(items.equipment.size())}, {"", "3,3"}},
      {{"Equip.attack/price", str(e.attack) + "/" + str(e.price)}, {"", "5/10"}},
      {{"Equip.assignAllWeapon", str(e.assignAllWeapon)}, {"", "true"}},
      {{"Equip.combo", str(e.attackCombo.size()) + str(e.attackCombo[0] == nullptr)},
       {"", "3true"}},
      {{"Equip.type/while", str(int(e.EquipmentType)) + str(int(e.whileAttack))}, {"", "00"}},
      {{"Equip.speed/delay", str(e.attackSpeed) + "/" + str(e.attackDelay)}, {"", "0.18/0.12"}},
      {{"Equip.colour", str(e.spriteColor == Color::white())}, {"", "true"}},
      {{"Usable.price/colour", str(u.price) + str(u.spriteColor == Color::white())},
       {"", "10true"}},
      {{"SkillSetting.mana/cast/delay/cool",
        fmt::format("{}/{}/{}/{}", s.manaCost, s.castTime, s.skillDelay, s.coolDown)},
       {"", "10/0.5/0.3/1"}},
      {{"SkillSetting.while/spawn", str(int(s.whileAttack)) + str(int(s.skillSpawn))}, {"", "10"}},
      {{"SkillAdditionHit", fmt::format("{}/{}", h.castTime, h.skillDelay)}, {"", "0.5/0.3"}},
      {{"SkillSlot",
        fmt::format("{}{}{}{}", slot.skillId, slot.unlockLevel, slot.skPointUse, slot.learned)},
       {"", "011false"}},
      {{"Ingredients", fmt::format("{}{}{}", ing.itemId, int(ing.itemType), ing.quantity)},
       {"", "101"}},
      {{"CraftData.ingredient", str(craft.ingredient.size())}, {"", "2"}},
      {{"databases", fmt::format("{}{}{}", skills.skill.size(), chars.player.size(),
                                 crafting.craftingData.size())},
       {"", "333"}},
      {{"ShopBuyInfo", fmt::format("{}{}", shop.itemId, int(shop.itemType))}, {"", "00"}},
      {{"AiModeSet",
        fmt::format("{}/{}/{}/{}/{}/{}", ai.approachDistance, ai.speed, ai.attackAnimation.size(),
                    ai.attackCast, ai.comboDelay, ai.attackDelay)},
       {"", "2/4/1/0.3/0.3/0.5"}},
      {{"EffectData", fmt::format("{}{}{}{}", fx.m_bFoldoutOpen, fx.m_fTimeSec,
                                  fx.m_goScale == Vec3(1, 1, 1), fx.m_SortingOrder)},
       {"", "true0true0"}},
      {{"RampAsset", fmt::format("{}{}{}{}", ramp.size, ramp.up, ramp.overwriteExisting,
                                 ramp.gradient.evaluate(0.5f) == Color::white())},
       {"", "16falsetruetrue"}},
      {{"StatusParam", fmt::format("{} {} {} {} {} {}", st.atk, st.def, st.matk, st.mdef,
                                   st.maxHealth, st.maxMana)},
       {"", "5 5 5 5 100 100"}},
      {{"HiddenStat", fmt::format("{}{}{}{}", hidden.doubleJump, hidden.drainTouch,
                                  hidden.autoGuard, hidden.mpReduce)},
       {"", "false000"}},
      {{"FallDamage", fmt::format("{}/{}/{}/{}", fall.enable, fall.minSurviveFall,
                                  fall.damageForSeconds, fall.surviveHeight)},
       {"", "false/0.45/30/0.3"}},
      {{"BombHit", fmt::format("{}/{}", bomb.enable, bomb.bombRadius)}, {"", "false/20"}},
      {{"Resist", fmt::format("{}{}{}{}", resist.poisonResist, resist.silenceResist,
                              resist.webResist, resist.stunResist)},
       {"", "0000"}},
      {{"TextDialogue", page.textLine1 + page.textLine4 + "."}, {"", "."}},
      {{"GlobalConditionC", fmt::format("{}{}{}", GlobalConditionC::eventVar.size(),
                                        GlobalConditionC::freezeAll, GlobalConditionC::playerId)},
       {"", "20false0"}},
  };
  // The label is printed only on failure, to tell which record has changed.
  for (const auto& row : rows) EXPECT_EQ(row[0].second, row[1].second) << row[0].first;
}

TEST(Records, SkillsAndWeaponsBecomeAttackMoves) {
  SkillSetting fire;
  fire.skillName = "Fireball";
  fire.coolDown = 3;
  fire.skillSpawn = BSpawnType::AtMouse;
  fire.multipleHit.resize(2);
  // The skill's delay becomes the move's recovery time, and each entry in multipleHit becomes one
  // extra hit. Fields not set above keep the record's defaults, such as mana cost 10 and cast time
  // 0.5.
  rpg::AttackMove m = attackMoveOf(fire);
  EXPECT_EQ(m.manaCost, 10);
  EXPECT_FLOAT_EQ(m.castTime, 0.5f);
  EXPECT_FLOAT_EQ(m.recover, 0.3f);
  EXPECT_FLOAT_EQ(m.coolDown, 3);
  // Comes from whileAttack, whose default is 1 for a skill and 0 for a weapon, which is why the
  // sword below does not hold its user in place.
  EXPECT_TRUE(m.immobile);
  EXPECT_TRUE(m.magic);
  EXPECT_EQ(m.spawn, rpg::SpawnAt::AtMouse);
  EXPECT_EQ(m.extraHits.size(), 2u);
  ItemDataC::Equip sword;
  // For a weapon, attackSpeed fills the cast time, here the default of 0.18.
  rpg::AttackMove slash = attackMoveOf(sword);
  EXPECT_FLOAT_EQ(slash.castTime, 0.18f);
  EXPECT_FALSE(slash.immobile) << "melee forward";
  EXPECT_FALSE(slash.magic);
}

}  // namespace
