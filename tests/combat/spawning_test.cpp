// Putting actors into a scene: the player, the summoned pet and its stats by level, monsters that
// come back at spawn points, experience on creation, and the pet's follow-and-fight.
#include <fmt/format.h>

#include "combat/Spawning.h"
#include "engine/core/store.h"
#include "fixture.h"

using namespace engine;
using engine::rpg::AttackController;
using engine::rpg::CharacterStatus;
using engine::rpg::EventState;

namespace {

class Spawning : public World {
 protected:
  // Input reading is off so that the tests alone decide what the player does. The capsule is the
  // collider that the collision test looks up.
  TemplateRef hero() {
    return engine.resources().addTemplate("Hero", [](Object& r) {
      r.setTag("Player");
      r.addComponent<CapsuleCollider>();
      r.addComponent<CharacterStatus>()->showPopup = false;
      r.addComponent<AttackController>()->readInput = false;
    });
  }
  TemplateRef wolf() {
    return engine.resources().addTemplate("Wolf", [](Object& r) {
      r.setTag("Ally");
      auto* s = r.addComponent<CharacterStatus>();
      s->showPopup = false;
      // With no delay, a pet that dies is removed quickly enough for the replacement test, which
      // allows two frames.
      s->destroyDelay = 0;
      r.addComponent<rpg::PetAI>();
    });
  }
  // A summoning projectile fired by `summoner`.
  SpawnPetC* summon(Object* summoner, Vec3 at) {
    Object* p = createObject("Summon");
    p->transform().setPosition(at);
    // The bullet status is how the summoner reaches the pet spawner. An object without it, like
    // "Lone" below, still makes a pet but gives it no master.
    p->addComponent<rpg::BulletStatus>()->Setting(0, "Player", summoner);
    auto* s = p->addComponent<SpawnPetC>();
    s->petTemplate = wolf();
    s->autoSetLvStatus = true;
    s->minStatus = {10, 10, 10, 10, 100, 100};
    s->maxStatus = {200, 200, 200, 200, 2000, 2000};
    return s;
  }
};

TEST_F(Spawning, PetStatsByLevel) {
  struct Case {
    int32_t lo, hi, level, cap, want, min, max;
  };
  const int32_t big = std::numeric_limits<int32_t>::max();
  // The low value is weighted by cap - level and the high one by level - 1, both over cap - 1, and
  // each part is cut to a whole number. At level 50 of 100 that is 10 * 50 / 99 = 5 and 200 * 49 /
  // 99 = 98, together 103. With a cap of 1 or less the divisor would not be positive, and the high
  // value is taken.
  const Case cases[] = {
      {10, 200, 1, 100, 10, 10, 0},
      {10, 200, 100, 100, 200, 0, 200},
      {10, 200, 50, 100, 103, 5, 98},
      {10, 200, 120, 100, 238, -2, 240},  // above the cap: no clamp
      {10, 200, 1, 1, 200, 0, 200},
      {10, 200, 7, 0, 200, 0, 200},                 // no range of levels
      {big, big, 2, 3, big - 1, big / 2, big / 2},  // 64-bit products
      {big, big, 1, 1000, big, big, 0},
  };
  SpawnPetC s;
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{}..{} level {} of {}", c.lo, c.hi, c.level, c.cap));
    s.maxLevel = c.cap;
    // statAt() leaves its two parts in min and max, so it has to be called before they are read.
    EXPECT_EQ(s.statAt(c.lo, c.hi, c.level), c.want);
    EXPECT_EQ(s.min, c.min);
    EXPECT_EQ(s.max, c.max);
  }
}

TEST_F(Spawning, ASecondSummonReplacesTheFirstAndThePetFollowsAndFights) {
  Object* player = instantiate(hero(), Vec3{}, Quat::identity());
  // The pet's stats are worked out from the summoner's level when it is made, so the level must be
  // set before the summon.
  player->getComponent<CharacterStatus>()->level = 50;
  summon(player, {1, 0, 0});
  frames(1);
  auto* attack = player->getComponent<AttackController>();
  Ref<Object> first = attack->currentPet;
  ASSERT_TRUE(first);
  // The pet appears 0.3 above the summoning object.
  EXPECT_EQ(first->transform().position(), Vec3(1, 0.3f, 0));
  EXPECT_EQ(first->getComponent<CharacterStatus>()->status.atk, 103);
  EXPECT_EQ(first->getComponent<CharacterStatus>()->health, 1039) << "50 + 989";
  EXPECT_EQ(count("Summon"), 0) << "the summoning object is gone";
  // The new pet takes over currentPet and the old one is killed. The Ref taken above is what lets
  // the test see the old one disappear.
  summon(player, {2, 0, 0});
  frames(2);
  EXPECT_FALSE(first) << "the first pet died";
  ASSERT_TRUE(attack->currentPet);
  Object* pet = attack->currentPet.get();
  EXPECT_EQ(pet->getComponent<rpg::PetAI>()->master.get(), player);

  // The player jumps about ten units away, and the pet has 2 s to come within three.
  player->transform().setPosition({12, 0, 0});
  frames(120);
  EXPECT_LT((pet->transform().position() - player->transform().position()).length(), 3.0f)
      << "followed";
  Object* raptor = createObject("Raptor");
  raptor->setTag("Enemy");
  raptor->transform().setPosition({16, 0, 0});
  auto* foe = raptor->addComponent<CharacterStatus>();
  foe->showPopup = false;
  // Without defence, the pet's attack is not lessened by it, so a hit is sure to show in the
  // health.
  foe->status.def = 0;
  foe->status.maxHealth = foe->health = 100000;  // lives through the fight
  frames(180);
  EXPECT_GE(pet->getComponent<rpg::PetAI>()->hits(), 1);
  EXPECT_LT(foe->health, 100000);
}

TEST_F(Spawning, ASummonWithoutItsPiecesStillGoes) {
  Object* stranger = createObject("Stranger");  // no attack controller, no status
  SpawnPetC* s = summon(stranger, {0, 0, 0});
  // With no template there is nothing to make, yet the object must still remove itself. The single
  // wolf counted below comes from "Lone".
  s->petTemplate = nullptr;
  Object* lone = createObject("Lone");
  lone->addComponent<SpawnPetC>()->petTemplate = wolf();
  frames(2);
  EXPECT_EQ(count("Summon"), 0);
  EXPECT_EQ(count("Lone"), 0);
  EXPECT_EQ(count("Wolf(Clone)"), 1) << "made, with no master";
}

TEST_F(Spawning, FreshAndCarriedOverPlayers) {
  TemplateRef h = hero();
  engine.scenes().registerScene("One", [h] {
    Object* cam = createObject("Camera");
    cam->setTag("MainCamera");
    cam->addComponent<rpg::FollowCamera>();
    Object* s = createObject("Start");
    s->transform().setPosition({4, 1, 2});
    s->addComponent<SpawnPlayerC>()->player = h;
  });
  // This scene brings its own main camera and its own player spawner, so a carried-over player and
  // camera meet a rival for each. The spawner's object has the name that the player's status will
  // ask for.
  engine.scenes().registerScene("Two", [h] {
    createObject("Camera")->setTag("MainCamera");
    Object* p = createObject("PlayerSpawn1");
    p->transform().setPosition({-7, 0, 9});
    p->addComponent<SpawnPlayerC>()->player = h;
  });
  engine.loadSceneNow("One");
  frames(1);
  Object* player = findWithTag("Player");
  ASSERT_TRUE(player);
  EXPECT_EQ(player->transform().position(), Vec3(4, 1, 2));
  EXPECT_EQ(findWithTag("MainCamera")->getComponent<rpg::FollowCamera>()->target.get(), player);
  EXPECT_EQ(engine.store().getFloat("PlayerX"), 4.0f);
  EXPECT_TRUE(engine.app().cursorLocked);

  Object* cam = findWithTag("MainCamera");
  dontDestroyOnLoad(player);
  dontDestroyOnLoad(cam);
  // This marks the carried camera as the one to keep. The scene's own camera has the same tag and
  // has to go.
  AttackController::mainCamera = Ref<Object>(cam);
  player->getComponent<CharacterStatus>()->spawnPointName = "PlayerSpawn1";
  for (bool loading : {false, true}) {
    SCOPED_TRACE(loading ? "loading a game" : "teleported");
    // The first pass leaves the player at the spawn point, so it is put back for the second.
    // Otherwise a wrong move while loading could not be told from no move at all.
    player->transform().setPosition({1, 1, 1});
    EventState::onLoadGame = loading;
    engine.scenes().load("Two");
    frames(3);
    EXPECT_EQ(count("Hero(Clone)"), 1) << "no second player";
    // A teleported player is moved to the named point, while a player being loaded keeps its
    // position. The stored coordinates follow whichever applies, and the loading flag is used up.
    EXPECT_EQ(player->transform().position(), loading ? Vec3(1, 1, 1) : Vec3(-7, 0, 9));
    EXPECT_EQ(engine.store().getFloat("PlayerZ"), loading ? 1.0f : 9.0f);
    EXPECT_FALSE(EventState::onLoadGame);
    EXPECT_EQ(findAllWithTag("MainCamera"), std::vector<Object*>{cam}) << "one main camera";
  }
}

TEST_F(Spawning, APlayerWithoutAStatusStaysPut) {
  Object* hunter = createObject("Hunter");
  hunter->setTag("Player");
  hunter->transform().setPosition({5, 0, 5});
  // A point with the usual name exists, but a player without a status has no spawn point name to
  // match it with, so it is not moved.
  createObject("PlayerSpawn1");
  createObject("Start")->addComponent<SpawnPlayerC>();
  auto* gain = createObject("Reward")->addComponent<GainEXPC>();
  frames(1);
  EXPECT_EQ(hunter->transform().position(), Vec3(5, 0, 5));
  EXPECT_EQ(gain->player.get(), hunter);
}

TEST_F(Spawning, MonstersComeBackOnThePositiveSideOfALivePoint) {
  TemplateRef raptor = marker("Raptor");
  // The points lie 50 apart while a monster lands at most 10 from its point, so their areas can't
  // overlap. Their differing heights tell which point was used.
  const Vec3 points[] = {{0, 0, 0}, {50, 2, 0}, {0, 4, 50}};
  std::vector<Ref<Object>> live;
  for (Vec3 p : points) {
    Object* o = createObject("SpawnPoint");
    o->setTag("SpawnPoint");
    o->transform().setPosition(p);
    live.emplace_back(o);
  }
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    if (round == 6) {  // the spawn points but one go while the monsters wait
      for (Object* r : engine.roots())
        if (r->name() == "Raptor") destroy(r);
      auto* s = createObject("Body")->addComponent<RespawnMonsterC>();
      s->enemy = raptor;
      s->delay = 0.5f;
      // The frame lets the respawner start while all three points exist. Two are then destroyed
      // during its 0.5 s delay, so the point must be chosen among those alive when the monster is
      // made.
      frames(1);
      destroy(live[0].get());
      destroy(live[1].get());
    } else {
      auto* s = createObject("Body")->addComponent<RespawnMonsterC>();
      s->enemy = raptor;
      s->delay = 0.5f;
    }
    // 40 frames are about 0.67 s: past the delay, but before the body goes at 1.5 s. The 70 frames
    // further down bring the total to about 1.83 s.
    frames(40);
    Object* m = findObject("Raptor");
    ASSERT_TRUE(m) << "named as the template";
    const Vec3 at = m->transform().position();
    bool inside = false;
    for (Vec3 p : points)
      inside |= at.x >= p.x && at.x <= p.x + 10 && at.z >= p.z && at.z <= p.z + 10 && at.y == p.y;
    EXPECT_TRUE(inside) << at.x << "," << at.y << "," << at.z;
    if (round >= 6) {
      EXPECT_EQ(at.y, 4.0f) << "only the live point";
    }
    destroy(m);
    frames(70);
    EXPECT_EQ(count("Body"), 0) << "a second after the monster";
  }
  destroy(live[2].get());
  frames(1);
  auto* s = createObject("Body")->addComponent<RespawnMonsterC>();
  s->enemy = raptor;
  s->delay = 0.5f;
  frames(120);
  EXPECT_EQ(count("Raptor"), 0);
  EXPECT_EQ(count("Body"), 0) << "no point: gone after delay + 1";
}

TEST_F(Spawning, ExperienceOnCreationLevelsUp) {
  Object* p = instantiate(hero(), Vec3{}, Quat::identity());
  auto* s = p->getComponent<CharacterStatus>();
  s->maxExp = 30;
  // The gain of 40 passes the 30 needed for one level, and creating the object is enough to grant
  // it.
  createObject("Reward")->addComponent<GainEXPC>()->expGain = 40;
  frames(1);
  EXPECT_EQ(s->level, 2);
}

TEST_F(Spawning, ThePlayerWalksThroughAnIgnoringObject) {
  Object* p = instantiate(hero(), Vec3{}, Quat::identity());
  // No player spawner runs in this test, so the main player is set by hand for the curtain to
  // find.
  EventState::mainPlayer = Ref<Object>(p);
  Object* door = createObject("Curtain");
  door->addComponent<BoxCollider>();
  door->addComponent<IgnorePlayerCollisionC>();
  createObject("Bare")->addComponent<IgnorePlayerCollisionC>();  // no collider: a log line
  frames(20);
  EXPECT_TRUE(physics::world().isIgnoringCollision(*p->getComponent<Collider>(),
                                                   *door->getComponent<Collider>()));
}

}  // namespace
