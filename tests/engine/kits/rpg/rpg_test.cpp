// The action-RPG kit on a small flat terrain: who hurts whom on contact, the damage routine's
// arithmetic, level-ups, explosions, attack moves, monsters, the follow camera, mounts and
// saved positions.
#include <gtest/gtest.h>

#include <limits>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/kits/rpg/rpg.h"
#include "engine/nav/nav.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "engine/terrain/terrain.h"

namespace engine::rpg {
namespace {

// Builds small scenes in code and checks the kit's numbers against values worked out by hand. Each
// fixture test has its own Engine, with physics and animation installed and the random seed fixed
// at 7, so no state passes from one test to the next. The helpers put terrain, characters and
// projectile templates into that engine, frames() moves time on, and the test then reads health,
// mana, positions or return values. Many checks follow a call with no frame between, which pins
// down that the effect is immediate. The integer helpers need no engine and are tested outside the
// fixture.
class Kit : public testing::Test {
 protected:
  Kit() {
    physics::install(engine);
    anim::install(engine);
    random().setSeed(7);
  }
  // At the default step 60 frames make one second, so the frame counts in the tests turn directly
  // into times: frames(8) is about 0.13 s.
  void frames(int n, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) engine.frame(dt);
  }
  Object* terrain(float height = 0) {
    Object* t = createObject("Terrain");
    // The terrain starts at its corner, so a 200 by 200 field placed at -100 has the world origin
    // in its middle, where the tests put their characters.
    t->transform().setPosition({-100, 0, -100});
    auto data = std::make_shared<TerrainData>();
    data->setSize({200, 50, 200});
    data->setHeights([height](float, float) { return height; });
    t->addComponent<Terrain>()->terrainData = data;
    t->addComponent<TerrainCollider>();
    return t;
  }
  // A character: a capsule collider, a status, the tag.
  CharacterStatus* character(const char* name, const char* tag, Vec3 pos, int hp = 100) {
    Object* o = createObject(name);
    o->setTag(tag);
    o->transform().setPosition(pos);
    auto* c = o->addComponent<CapsuleCollider>();
    c->setRadius(0.5f);
    c->setHeight(2);
    // Half the height of 2, so the capsule spans y 0 to 2 and the object's position is at the
    // feet.
    c->setCenter({0, 1, 0});
    auto* s = o->addComponent<CharacterStatus>();
    // The first value is atk. With no defence a hit takes its full amount: 30 from 100 leaves 70,
    // which several tests count on.
    s->status = {10, 0, 10, 0, hp, 50};
    s->health = hp;
    s->mana = 50;
    s->showPopup = false;
    return s;
  }
  // A projectile template: a trigger sphere on a kinematic body, with a bullet status.
  TemplateRef bullet(const char* name, bool bomb = false, float radius = 0.3f) {
    // The flags are captured by value, so the builder does not depend on bullet() still running
    // when a copy is made.
    return engine.resources().addTemplate(name, [bomb, radius](Object& root) {
      auto* rb = root.addComponent<Rigidbody>();
      // Kinematic and without gravity, the body is not pushed or dropped by physics, and the
      // trigger reports contact without shoving the target.
      rb->setIsKinematic(true);
      rb->setUseGravity(false);
      auto* c = root.addComponent<SphereCollider>();
      c->setRadius(radius);
      c->setIsTrigger(true);
      auto* b = root.addComponent<BulletStatus>();
      b->bombHit.enable = bomb;
      b->bombHit.bombRadius = 5;
    });
  }
  Engine engine;
};

TEST(Stats, IntegerHelpersHoldTo32Bits) {
  // The product, 214748364700, does not fit 32 bits, so the result is held at the largest value
  // instead of wrapping. The next check does the same at the negative end.
  EXPECT_EQ(mulDiv(std::numeric_limits<int32_t>::max(), 100, 1),
            std::numeric_limits<int32_t>::max());
  EXPECT_EQ(mulDiv(-2000000000, 100, 1), std::numeric_limits<int32_t>::min());
  // 21 / 2 is 10.5 and the fraction is dropped; a zero divisor gives 0 instead of a fault.
  EXPECT_EQ(mulDiv(7, 3, 2), 10);
  EXPECT_EQ(mulDiv(7, 3, 0), 0);
  EXPECT_EQ(add(StatusParam{std::numeric_limits<int32_t>::max()}, StatusParam{}).atk,
            std::numeric_limits<int32_t>::max());
}

TEST_F(Kit, ContactHurtsByTheTagPairs) {
  const char* shooters[] = {"Player", "Enemy", "Ally"};
  const char* targets[] = {"Player", "Enemy", "Ally", "Wall", "Untagged"};
  // Rows: shooter; columns: target.
  const bool want[3][5] = {{false, true, false, false, false},
                           {true, false, true, false, false},
                           {false, false, false, false, false}};
  auto tmpl = bullet("Bolt");
  for (int s = 0; s < 3; ++s)
    for (int t = 0; t < 5; ++t) {
      SCOPED_TRACE(std::string(shooters[s]) + " -> " + targets[t]);
      EXPECT_EQ(hurts(shooters[s], targets[t]), want[s][t]);
      CharacterStatus* target = character("Target", targets[t], {0, 0, 0});
      // Placed at half the capsule's height, the projectile starts inside the target, so contact
      // needs no flight. The Ref turns false once the object is gone, which is how the test sees a
      // spent projectile.
      Ref<Object> b = instantiate(tmpl, {0, 1, 0}, Quat::identity());
      // The shooter object is null here, so the tag alone has to decide who is hurt.
      b->getComponent<BulletStatus>()->Setting(30, shooters[s], nullptr);
      frames(3);
      EXPECT_EQ(target->health, want[s][t] ? 70 : 100);
      EXPECT_EQ(bool(b), !want[s][t]) << "a projectile that hurts is spent";
      destroy(&target->object());
      destroy(b.get());
      // Runs a frame so that both objects are gone before the next pair is set up on the same
      // spot.
      frames(1);
    }
}

TEST_F(Kit, DamageRoutineKnownAnswers) {
  struct Case {
    int32_t amount, element, def, mdef, share, health;
    int32_t wantTaken;
    const char* text;
  };
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  // The share is a percentage applied after the defence: 30 less 0 at 50 percent is 15. In the
  // clamped row a share of 1000 would make ten times kMax; the damage stops at kMax and takes the
  // health exactly to 0.
  const Case cases[] = {
      {30, 0, 10, 0, 100, 100, 20, "20"},  // less the defence
      {30, 1, 10, 25, 100, 100, 5, "5"},   // other elements: less the magic defence
      {5, 0, 10, 0, 100, 100, 1, "1"},     // at least 1
      {30, 2, 0, 0, 50, 100, 15, "15"},    // the element's share
      {30, 3, 0, 0, 0, 100, 0, "0"},       // immune
      {30, 99, 0, 0, 100, 100, 0, "0"},    // an element outside the table counts as 0
      {30, -1, 0, 0, 100, 100, 0, "0"},
      {kMax, 2, -kMax, 0, 1000, kMax, kMax, nullptr},  // no overflow: clamped
      {0, 0, 0, 0, 100, 100, 0, ""},                   // nothing dealt, nothing shown
      {-5, 0, 0, 0, 100, 100, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.amount << " element " << c.element);
    CharacterStatus* s = character("Target", "Enemy", {0, 0, 0}, c.health);
    s->status.def = c.def;
    s->status.mdef = c.mdef;
    // Elements 99 and -1 lie outside the table, so the test clamps its own index before writing.
    // OnDamage still gets the raw element and has to answer 0 for it.
    s->elementEffective[size_t(std::clamp(c.element, 0, kElementCount - 1))] = c.share;
    // The kMax row kills its target, and the health is still read afterwards.
    s->keepOnDeath = true;
    const int32_t before = s->health;
    std::string text = s->OnDamage(c.amount, c.element);
    EXPECT_EQ(before - s->health, c.wantTaken);
    if (c.text) {
      EXPECT_EQ(text, c.text);
    }
    EXPECT_GE(s->health, 0);
    destroy(&s->object());
  }
}

TEST_F(Kit, DeathComesOnceAndExperienceLevelsUp) {
  CharacterStatus* s = character("Hero", "Player", {0, 0, 0}, 20);
  s->status.def = 0;
  int deaths = 0;
  s->onDeath.addListener([&] { ++deaths; });
  frames(1);
  // Health goes 20, 5, 0: the second hit kills, and the third must not raise onDeath again.
  s->OnDamage(15, 0);
  EXPECT_FALSE(s->dead());
  s->OnDamage(15, 0);
  s->OnDamage(15, 0);
  EXPECT_TRUE(s->dead());
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(s->OnDamage(15, 0), "") << "the dead take nothing";
  s->GainEXP(500);
  EXPECT_EQ(s->level, 1) << "nor gain";

  CharacterStatus* h = character("Other", "Player", {5, 0, 0});
  h->maxExp = 100;
  h->GainEXP(230);  // 100 for level 2, then 125 for level 3, 5 left
  EXPECT_EQ(h->level, 3);
  EXPECT_EQ(h->exp, 5);
  // The threshold grows by a quarter at each level and drops the fraction: 100, 125, then 156 from
  // 156.25.
  EXPECT_EQ(h->maxExp, 156);
  EXPECT_EQ(h->status.atk, 14);
  EXPECT_EQ(h->health, h->totalMaxHealth()) << "a level-up heals";
  // With 5 points already held, gaining the largest int32 would overflow a plain sum, and growing
  // a threshold that is already at the limit would wrap it negative.
  h->maxExp = std::numeric_limits<int32_t>::max();
  h->expGrowthPercent = 1000;
  h->GainEXP(std::numeric_limits<int32_t>::max());
  EXPECT_GT(h->maxExp, 0) << "the threshold never wraps";
  frames(1);
}

TEST_F(Kit, AnExplosionHurtsEachCharacterOnce) {
  terrain();
  CharacterStatus* rex = character("Rex", "Enemy", {2, 0, 0});
  // A second collider on a child object of the same character.
  Object* zone = createObject("Head", &rex->object());
  // The child carries the enemy tag too, so it counts as a target by itself; only counting by
  // character keeps Rex from losing 60.
  zone->setTag("Enemy");
  zone->addComponent<SphereCollider>()->setRadius(0.6f);
  zone->transform().setLocalPosition({0, 1.5f, 0.5f});
  CharacterStatus* raptor = character("Raptor", "Enemy", {-2, 0, 0});
  CharacterStatus* hero = character("Hero", "Player", {0, 0, 2});
  frames(1);
  // Everyone stands 2 units away, beyond the reach of the 0.3 sphere but within the bomb radius of
  // 5. Contact therefore sets nothing off, and the explosion is called by hand below.
  Object* b = instantiate(bullet("Bomb", true), {0, 1, 0}, Quat::identity());
  auto* bs = b->getComponent<BulletStatus>();
  bs->Setting(30, "Player", &hero->object());
  frames(1);
  // The return value counts characters hurt, not colliders found: Rex and Raptor.
  EXPECT_EQ(bs->ExplosionDamage(), 2);
  EXPECT_EQ(rex->health, 70) << "two colliders, one hit";
  EXPECT_EQ(raptor->health, 70);
  EXPECT_EQ(hero->health, 100) << "the shooter's own side is spared";
  EXPECT_FALSE(bs->bombHit.enable);
  EXPECT_EQ(bs->ExplosionDamage(), 0) << "once only";
  EXPECT_EQ(rex->health, 70);
}

TEST_F(Kit, AttackMovesCostManaCoolDownAndHandOverTheShooter) {
  terrain();
  CharacterStatus* hero = character("Hero", "Player", {0, 0, 0});
  // The two attack values differ so that the projectile's damage shows which one the move used.
  hero->status.atk = 40;
  hero->status.matk = 70;
  // Enough for two casts at 10 each; the 5 left over must refuse the third.
  hero->mana = 25;
  auto* ac = hero->object().addComponent<AttackController>();
  ac->readInput = false;
  ac->basicAttack.bullet = bullet("Slash");
  // Cast and recovery together take 0.2 s, or 12 frames. After 8 frames the projectile is out, and
  // after 18 the controller is free again.
  ac->basicAttack.castTime = 0.1f;
  ac->basicAttack.recover = 0.1f;
  AttackMove fire;
  fire.bullet = bullet("Fireball");
  fire.manaCost = 10;
  fire.coolDown = 1;
  fire.magic = true;
  // With no cast time the projectile leaves inside UseSkill itself, so the test can read it
  // without running a frame.
  fire.castTime = 0;
  fire.recover = 0;
  ac->skills = {fire};
  frames(1);

  EXPECT_TRUE(ac->Attack());
  EXPECT_FALSE(ac->Attack()) << "busy";
  EXPECT_EQ(ac->movesFired(), 0) << "not before the cast time";
  frames(8);
  ASSERT_EQ(ac->movesFired(), 1);
  auto* slash = ac->lastProjectile()->getComponent<BulletStatus>();
  EXPECT_EQ(slash->damage, 40);
  EXPECT_EQ(slash->shooterTag, "Player");
  EXPECT_EQ(slash->shooter.get(), &hero->object());
  frames(10);
  EXPECT_FALSE(ac->busy());

  EXPECT_TRUE(ac->UseSkill(0));
  EXPECT_EQ(hero->mana, 15);
  EXPECT_EQ(ac->lastProjectile()->getComponent<BulletStatus>()->damage, 70) << "magic attack";
  frames(1);
  EXPECT_FALSE(ac->UseSkill(0)) << "cooling down";
  // With the frame before, 62 frames or 1.03 s have passed, just over the cool-down of 1 s.
  frames(61);
  EXPECT_TRUE(ac->UseSkill(0));
  // Waits out the cool-down again, so that lack of mana is the only reason left to refuse.
  frames(61);
  EXPECT_FALSE(ac->UseSkill(0)) << "5 mana left";
  EXPECT_EQ(hero->mana, 5);
  EXPECT_FALSE(ac->UseSkill(3)) << "no such skill";
}

TEST_F(Kit, MonstersChaseAndHitTheirTargetUntilItDies) {
  terrain();
  // At 15 a hit with no defence, 40 health lasts three hits: 25, 10, 0. That is the count checked
  // below, and a fourth would mean the monster goes on hitting the dead.
  CharacterStatus* hero = character("Hero", "Player", {0, 0, 0}, 40);
  hero->status.def = 0;
  hero->keepOnDeath = true;
  CharacterStatus* m = character("Raptor", "Enemy", {10, 0, 0});
  m->status.atk = 15;
  auto* ai = m->object().addComponent<MonsterAI>();
  ai->detectRange = 12;
  frames(2);
  EXPECT_EQ(ai->state(), MonsterAI::State::Chase);
  frames(150);
  EXPECT_LT(Vec3::distance(m->transform().position(), hero->transform().position()), 2.5f);
  frames(300);
  EXPECT_TRUE(hero->dead());
  EXPECT_EQ(ai->attacksLanded(), 3);
  EXPECT_EQ(ai->state(), MonsterAI::State::Idle) << "a dead target is let go";

  m->OnDamage(1000, 0);
  frames(2);
  EXPECT_EQ(ai->state(), MonsterAI::State::Dead);
}

TEST_F(Kit, WalkersSlideAlongWallsAndStandOnTheGround) {
  terrain(2);
  Object* wall = createObject("Wall");
  wall->setTag("Wall");
  wall->transform().setPosition({0, 3, 5});
  // One unit thick around z = 5, the wall has its near face at 4.5; less the walker's radius of
  // 0.4 that gives 4.1.
  wall->addComponent<BoxCollider>()->setSize({20, 4, 1});
  Object* walker = createObject("Walker");
  walker->transform().setPosition({0, 2, 0});
  frames(1);
  GroundMotor motor(0.4f, 1.8f);
  // Unblocked, 100 steps would reach z = 10 and x = 5. The wall stops only the z part, and the
  // small downward part keeps the walker pressed to the ground.
  for (int i = 0; i < 100; ++i) motor.move(walker->transform(), Vec3{0.05f, -0.1f, 0.1f});
  const Vec3 p = walker->transform().position();
  EXPECT_NEAR(p.z, 4.1f, 1e-3f) << "held at the wall's face less the radius";
  EXPECT_NEAR(p.x, 5.0f, 1e-3f) << "the sideways part goes on";
  EXPECT_FLOAT_EQ(p.y, 2.0f) << "on the ground";
  EXPECT_FALSE(motor.move(walker->transform(), Vec3{0, 1, 0})) << "in the air";
}

TEST_F(Kit, TheHeroWalksThroughItsCharacterController) {
  terrain(2);
  Object* wall = createObject("Wall");
  wall->transform().setPosition({0, 3, 5});
  wall->addComponent<BoxCollider>()->setSize({20, 4, 1});
  Object* hero = createObject("Hero");
  hero->transform().setPosition({0, 2, 0});
  auto* cc = hero->addComponent<CharacterController>();
  cc->setRadius(0.4f);
  cc->setHeight(1.8f);
  cc->setCenter({0, 0.9f, 0});
  auto* walk = hero->addComponent<HeroController>();
  walk->readInput = false;
  walk->view = createObject("View");  // the input's heading: +z
  frames(2);
  // A hero that has a CharacterController moves through it instead of through the GroundMotor
  // tested above.
  EXPECT_NE(dynamic_cast<ControllerMotor*>(&walk->motor()), nullptr);
  // A unit-length command, 0.6 to the side and 0.8 ahead, so it runs into the wall at a slant.
  walk->command({0.6f, 0.8f});
  frames(120);
  const Vec3 p = hero->transform().position();
  EXPECT_NEAR(p.z, 4.1f, 0.05f) << "held at the wall less the radius and skin";
  EXPECT_GT(p.x, 3.0f) << "sliding along it";
  EXPECT_NEAR(p.y, 2.0f, 0.05f);
  EXPECT_TRUE(walk->grounded());
}

TEST_F(Kit, TheFollowCameraShakesOnceAtATime) {
  terrain();
  Object* hero = createObject("Hero");
  Object* camObj = createObject("Camera");
  camObj->addComponent<render::Camera>();
  auto* cam = camObj->addComponent<FollowCamera>();
  cam->target = hero;
  cam->readMouse = false;
  frames(1);
  const Vec3 rest = camObj->transform().position();
  EXPECT_NEAR(Vec3::distance(rest, {0, cam->lookHeight, 0}), cam->distance, 1e-3f);
  EXPECT_TRUE(cam->Shake(0.5f, 0.3f));
  EXPECT_FALSE(cam->Shake(2.0f, 5.0f)) << "a running shake is not restarted";
  frames(1);
  EXPECT_GT(Vec3::distance(camObj->transform().position(), rest), 1e-4f);
  // 21 frames make 0.35 s, past the first shake's 0.3. Had the refused call taken effect, the
  // camera would still be shaking.
  frames(20);
  EXPECT_FALSE(cam->shaking());
  EXPECT_NEAR(Vec3::distance(camObj->transform().position(), rest), 0, 1e-3f);
  EXPECT_TRUE(cam->Shake(0.5f, 0.3f));
}

TEST_F(Kit, MountsCarryTheirRiderAndSetItDown) {
  terrain();
  Object* hero = createObject("Hero");
  auto* walk = hero->addComponent<HeroController>();
  Object* horse = createObject("Horse");
  horse->setTag("Mount");
  horse->transform().setPosition({5, 0, 0});
  auto* mount = horse->addComponent<Mount>();
  frames(1);
  ASSERT_TRUE(mount->GetOn(*hero));
  EXPECT_FALSE(walk->enabled());
  horse->transform().setPosition({10, 0, 0});
  // No frame has run since the horse moved: the rider hangs on it as a child, 1.2 above its
  // origin.
  EXPECT_EQ(hero->transform().position(), Vec3(10, 1.2f, 0));
  // One receiver answers. The rider must be off before the horse goes, or it would be destroyed
  // along with its parent.
  EXPECT_EQ(horse->sendMessage("DestroySelf"), 1);
  EXPECT_EQ(hero->parent(), nullptr);
  EXPECT_TRUE(walk->enabled());
  EXPECT_FLOAT_EQ(hero->transform().position().y, 0);
  frames(1);
  EXPECT_EQ(findObject("Horse"), nullptr);
}

TEST_F(Kit, SavedPositionsRoundTripAndRefuseWhatIsNoPlace) {
  KeyValueStore& store = engine.store();
  Vec3 p{1, 2, 3};
  EXPECT_FALSE(loadPosition(store, p)) << "nothing saved yet";
  // A failed load leaves the caller's position as it was.
  EXPECT_EQ(p, Vec3(1, 2, 3));
  EXPECT_TRUE(savePosition(store, {4.5f, -1, 7}));
  ASSERT_TRUE(loadPosition(store, p));
  EXPECT_EQ(p, Vec3(4.5f, -1, 7));
  LogCapture log;
  EXPECT_FALSE(savePosition(store, {NAN, 0, 0}));
  // The refused save wrote nothing, so the earlier place is still stored.
  EXPECT_FLOAT_EQ(store.getFloat("PlayerX"), 4.5f);
  // One missing coordinate is enough to refuse the whole position.
  store.deleteKey("PlayerZ");
  EXPECT_FALSE(loadPosition(store, p));
}

}  // namespace
}  // namespace engine::rpg
