// "Level1" played headless from its own scene, as the executable runs it: the hero brings a
// raptor down with each of its four moves (the keys a player presses), is burnt by a lava
// pool, and leaves through the pause window's MENU button for a menu with a free cursor, no
// camera of the arena's and nothing else of it left.
#include "scenario.h"

#include <fmt/format.h>

#include "combat/GlobalConditionC.h"
#include "content/rpg_content.h"
#include "engine/kits/fps/fps.h"
#include "engine/kits/rpg/rpg.h"
#include "engine/render/components.h"
#include "mission/Objectives.h"

namespace {

using engine::Object;
using engine::Vec3;
namespace kit = engine::rpg;

// Looks the hero up by name on each call instead of keeping a pointer, so the same helper can show
// at the end of the run that he is gone: it returns null once no object has that name.
Object* hero() {
  return engine::findObject(content::rpg::kHeroName);
}

// Stands the hero at the spawn facing +z and puts a raptor `ahead` units in front, one hit
// from death and standing still.
engine::Ref<Object> victimAhead(float ahead) {
  // Resetting the hero's place and rotation on each call undoes whatever the previous move did to
  // him. With the identity rotation his forward is +z, so adding `ahead` to z puts the raptor
  // straight in front of him.
  Object* h = hero();
  Object* spawn = engine::findObject(content::rpg::kSpawnPointName);
  h->transform().setPosition(spawn->transform().position());
  h->transform().setRotation(engine::Quat::identity());
  Object* m = content::rpg::spawnMonster(h->transform().position() + Vec3{0, 0, ahead}, 180);
  m->getComponent<kit::CharacterStatus>()->health = 1;
  // With its AI running the raptor could leave the distance the move is tested at, or hurt the
  // hero before the lava check reads his health.
  m->getComponent<kit::MonsterAI>()->setEnabled(false);
  return m;
}

// The run is one timeline of frames: 5 clears the arena, 29 to 490 try the four moves, 519 to 560
// is the lava, 600 to 610 leaves through the pause window and 660 inspects the menu. Hooks store
// what they see in locals, and the expectations follow once play() has returned.
TEST(Level1, EachMoveKillsLavaBurnsAndTheMenuIsLeftClean) {
  scenario::Session s;
  s.scene = "Level1";
  struct Move {
    int frame;
    float ahead;
    const char* key;
  };
  // Each move gets its own distance. The starts lie 120 frames apart, so the check at +100 is done
  // before the next raptor appears at +119: for the first move, spawn at 29, key at 30, check at
  // 130, next spawn at 149. The index also selects the entry in victims, deadAfter and kMoveNames.
  const Move moves[] = {{30, 2.0f, "left ctrl"}, {150, 7, "1"}, {270, 9, "2"}, {390, 6, "3"}};
  std::vector<engine::Ref<Object>> victims(4);
  // -1 means the check never ran, which fails the later comparison with 1 just as a surviving
  // raptor (0) does.
  std::vector<int> deadAfter(4, -1);
  int healthBeforeLava = -1, healthInLava = -1;
  struct Left {
    // The defaults are the opposite of what is expected at the end, so a hook that never runs
    // cannot pass for a clean menu.
    bool menu = false, cursorFree = false, heroGone = false, flagsClear = false;
    int cameras = -1, enemies = -1;
    bool keptCamera = true;
  } left;

  std::vector<scenario::Hook> hooks;
  hooks.push_back({5, [](engine::Engine& e) {
                     // The test's own raptors only.
                     for (Object* o : engine::findAllWithTag("Enemy")) engine::destroy(o);
                     // Switching the waves off as well keeps new raptors from joining after the
                     // clearing, where they could take a hit meant for the victim or wound the
                     // hero.
                     for (auto* w : e.findAllOfType<content::rpg::MonsterWaves>())
                       w->setEnabled(false);
                   }});
  for (int i = 0; i < 4; ++i) {
    // `i` is captured by value because the loop is over when the hook runs. The arrays can be
    // captured by reference, since play() returns before they go out of scope.
    hooks.push_back({moves[i].frame - 1, [&, i](engine::Engine&) {
                       victims[size_t(i)] = victimAhead(moves[i].ahead);
                     }});
    hooks.push_back({moves[i].frame + 100, [&, i](engine::Engine&) {
                       Object* v = victims[size_t(i)].get();
                       auto* st = v ? v->getComponent<kit::CharacterStatus>() : nullptr;
                       // A raptor already destroyed leaves its Ref empty, and that counts as dead
                       // too; otherwise its status has to say so.
                       deadAfter[size_t(i)] = !v || (st && st->dead());
                     }});
  }
  hooks.push_back({519, [&](engine::Engine&) {
                     Object* h = hero();
                     // Health is read before the move into the pool, so the fall measured at frame
                     // 560 covers the 41 frames between the two hooks.
                     healthBeforeLava = h->getComponent<kit::CharacterStatus>()->health;
                     Object* pool = engine::findObject("LavaPool");
                     h->transform().setPosition(pool->transform().position());
                   }});
  hooks.push_back({560, [&](engine::Engine&) {
                     healthInLava = hero()->getComponent<kit::CharacterStatus>()->health;
                     // Takes the hero out of the lava 40 frames before escape is pressed, so that
                     // he does not go on burning while the way to the menu is tested.
                     hero()->transform().setPosition(
                         engine::findObject(content::rpg::kSpawnPointName)->transform().position());
                   }});
  hooks.push_back({660, [&](engine::Engine& e) {
                     left.menu = e.scenes().activeSceneName() == "Menu";
                     left.cursorFree = !e.app().cursorLocked && e.app().cursorVisible;
                     left.heroGone = hero() == nullptr;
                     // These flags are static and outlive the scene, so unloading the arena does
                     // not reset them; the same holds for mainCamera below. A time scale other
                     // than 1 would mean that the pause still holds in the menu.
                     left.flagsClear = !GlobalConditionC::freezeAll &&
                                       !GlobalConditionC::freezePlayer &&
                                       !GlobalConditionC::mainPlayer && e.time().timeScale() == 1;
                     left.cameras = int(e.findAllOfType<engine::render::Camera>(true).size());
                     left.keptCamera = bool(kit::AttackController::mainCamera);
                     left.enemies = int(engine::findAllWithTag("Enemy").size());
                   }});

  std::string script;
  for (const Move& m : moves) script += fmt::format("@{} key tap \"{}\"\n", m.frame, m.key);
  // The press at 640 450 has to land on the MENU button, 10 frames after escape opens the window.
  // The state is read at 660, after the scene's load has been confirmed and before the quit at
  // 662.
  script += "@600 key tap escape\n@610 press 640 450\n@640 expect \"Scene \\\"Menu\\\" loaded\"\n";
  script += "@662 reject \"Exception\"\n@662 quit\n";
  scenario::Result r = s.play(script, {}, hooks, 20);
  EXPECT_EQ(r.code, 0) << r.out << r.err << r.log;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(deadAfter[size_t(i)], 1) << content::rpg::kMoveNames[i];
  // Rules out a hero who was already dead before the lava, and a hook that never ran (-1).
  EXPECT_GT(healthBeforeLava, 0);
  EXPECT_LT(healthInLava, healthBeforeLava) << "the lava burns";
  EXPECT_TRUE(left.menu);
  EXPECT_TRUE(left.cursorFree);
  EXPECT_TRUE(left.heroGone);
  EXPECT_TRUE(left.flagsClear);
  EXPECT_EQ(left.cameras, 0) << "the menu draws no 3D view of its own; the arena's camera is gone";
  EXPECT_FALSE(left.keptCamera);
  EXPECT_EQ(left.enemies, 0);
}

}  // namespace

// The sniper mission: with one kill left the display offers FINAL SHOT; F fires it from the
// view's centre, a camera rides the round in slow motion, and the raptor it strikes (through
// its "Enemy" hitbox) dies as a kill of the mission.
TEST(FinalShot, TheLastKillOfTheSniperMissionRidesTheBullet) {
  // Five of the mission's six raptors are killed outright at frame 60, and the last is placed in
  // the line of sight at 120. F is tapped at 2.1 s, the ride is sampled at 132 and the outcome at
  // 210.
  scenario::Session s;
  struct Seen {
    bool offeredEarly = true, offered = false, riding = false, slowed = false;
    bool dead = false, flesh = false, cameraGone = false;
    int kills = -1;
  } seen;
  engine::Ref<Object> last;
  // Filters by object path so that creatures belonging to other missions are neither counted nor
  // killed.
  auto creatures = [] {
    std::vector<engine::fps::CreatureDamage*> out;
    for (auto* d : engine::findAllOfType<engine::fps::CreatureDamage>())
      if (d->object().path().find("Mission6") != std::string::npos) out.push_back(d);
    return out;
  };
  std::vector<scenario::Hook> hooks;
  hooks.push_back({scenario::at(1), [&](engine::Engine&) {
                     // Sampled before the damage below, while six kills still remain.
                     seen.offeredEarly = engine::findObject("FinalShot") != nullptr;
                     auto all = creatures();
                     ASSERT_EQ(all.size(), 6u);
                     // The bound `i + 1` stops short of the last entry, so five die and the sixth
                     // is kept as the target.
                     for (size_t i = 0; i + 1 < all.size(); ++i) all[i]->applyDamage(1e6f);
                     last = &all.back()->object();
                   }});
  hooks.push_back({scenario::at(2), [&](engine::Engine&) {
                     seen.offered = engine::findObject("FinalShot") != nullptr;
                     Object* head = engine::findByPath("Player/Head");
                     // A creature still steering itself could walk out of the line of fire between
                     // this frame and the shot.
                     for (auto* c : last->getComponents<engine::fps::Creature>())
                       c->setEnabled(false);
                     const Vec3 at =
                         head->transform().position() + head->transform().forward() * 14.0f;
                     // The root is set 0.9 below the aimed point, so the line from the view's
                     // centre meets the raptor above its origin and not at its feet.
                     last->transform().setPosition(at - Vec3{0, 0.9f, 0});
                   }});
  hooks.push_back({scenario::at(2.2), [&](engine::Engine& e) {
                     seen.riding = engine::findObject("BulletCamera") != nullptr;
                     seen.slowed = e.time().timeScale() < 0.5f;
                   }});
  // Hooks go by frame count, so this is frame 210 even though slow motion makes less game time
  // pass in between.
  hooks.push_back({scenario::at(3.5), [&](engine::Engine&) {
                     auto* d = last ? last->getComponent<engine::fps::CreatureDamage>() : nullptr;
                     seen.dead = !last || (d && d->dead());
                     // Unlike the death check, this needs the body to exist still, because the tag
                     // is read from it.
                     seen.flesh = last && last->compareTag("Flesh");
                     seen.kills = LevelComplete::enemyDeadCount;
                     seen.cameraGone = engine::findObject("BulletCamera") == nullptr;
                   }});
  scenario::Result r = s.play("@2.1s key tap f\n@3.6s reject \"Exception\"\n@3.6s quit\n",
                              {"--level", "6"}, hooks, 20);
  EXPECT_EQ(r.code, 0) << r.out << r.err << r.log;
  EXPECT_FALSE(seen.offeredEarly) << "not while several kills remain";
  EXPECT_TRUE(seen.offered);
  EXPECT_TRUE(seen.riding);
  EXPECT_TRUE(seen.slowed);
  EXPECT_TRUE(seen.dead);
  EXPECT_TRUE(seen.flesh) << "the root keeps its tag";
  // Five from the first hook plus the one shot.
  EXPECT_EQ(seen.kills, 6) << "the kill counter counted it";
  EXPECT_TRUE(seen.cameraGone);
}
