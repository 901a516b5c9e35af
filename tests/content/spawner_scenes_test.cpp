// The spawner in the game's scenes: a free-roam mission's dinosaurs report their deaths to the
// kill counter and the spawner and lie a while before they go; the demo scene spawns around
// its observer and spawns by ID from its menu.
#include "scenario.h"

#include <cmath>

#include "content/level_table.h"
#include "content/spawner_content.h"
#include "engine/kits/fps/fps.h"
#include "mission/Objectives.h"
#include "spawner/Vireon.h"

namespace {

using scenario::at;
using scenario::Result;
using scenario::Session;

Vireon* activeSpawner(engine::Engine& e) {
  return e.findFirstOfType<Vireon>();
}

// The kill comes at 4 s, the look at the spawner's list at 7 s, and the looks for the body at 14 s
// and 18 s (10 and 14 seconds dead), before the quit at 19 s. The hooks gather values in seen,
// which is judged after the run.
TEST(SpawnerScenes, AFreeRoamKillCountsAndTheBodyGoesAfterAWhile) {
  Session s;
  // The starting values are the failing ones: if a hook does not run, a check at the end fails
  // rather than passing on an untouched field.
  struct Seen {
    // Kept across frames and past the object's removal: it turns false once the body is gone,
    // which is what the last two hooks read.
    engine::Ref<engine::Object> victim;
    int trackedBefore = -1, killsBefore = -1, killsAfter = -1;
    bool trackedAfter = true, bodyAfterTenSeconds = false, bodyAfterFourteen = true;
  } seen;
  // Switches off the Creature components and leaves CreatureDamage alone, so the victim can still
  // be killed by damage.
  auto calm = [](engine::Engine& e) {
    for (auto* c : e.findAllOfType<engine::fps::Creature>(true)) c->setEnabled(false);
  };
  std::vector<scenario::Hook> hooks;
  // Repeated every 30 frames, so a creature spawned after one pass is switched off by the next.
  // Going on to 22 s covers the whole run, which quits at 19 s.
  for (int f = 30; f < at(22); f += 30) hooks.push_back({f, calm});
  hooks.push_back({at(4), [&](engine::Engine& e) {
                     Vireon* v = activeSpawner(e);
                     ASSERT_NE(v, nullptr);
                     ASSERT_FALSE(v->_SpawnedObjects.empty()) << v->summary();
                     seen.trackedBefore = int(v->_SpawnedObjects.size());
                     seen.victim = v->_SpawnedObjects[0];
                     // The counter is static and need not be zero here, so the test compares it
                     // before and after the blow.
                     seen.killsBefore = LevelComplete::enemyDeadCount;
                     seen.victim->getComponent<engine::fps::CreatureDamage>()->applyDamage(1e6f);
                     // Read straight after the blow with no frame between, so the death must be
                     // counted inside applyDamage.
                     seen.killsAfter = LevelComplete::enemyDeadCount;
                   }});
  hooks.push_back({at(7), [&](engine::Engine& e) {
                     Vireon* v = activeSpawner(e);
                     seen.trackedAfter = false;
                     // The body still lies in the scene now, as the 14 s check shows, so leaving
                     // the list is tested apart from the body's removal.
                     for (auto& x : v->_SpawnedObjects)
                       seen.trackedAfter |= x.get() == seen.victim.get();
                   }});
  hooks.push_back({at(14), [&](engine::Engine&) { seen.bodyAfterTenSeconds = bool(seen.victim); }});
  hooks.push_back({at(18), [&](engine::Engine&) { seen.bodyAfterFourteen = bool(seen.victim); }});
  Result r = s.play("@2 reject \"Exception\"\n@19s quit\n", {"--level", "11"}, hooks, 30);
  EXPECT_EQ(r.code, 0) << r.out << r.err << r.log;
  EXPECT_GT(seen.trackedBefore, 0);
  EXPECT_EQ(seen.killsAfter, seen.killsBefore + 1) << "the kill counter heard of the death";
  EXPECT_FALSE(seen.trackedAfter) << "the spawner let the dead one go";
  EXPECT_TRUE(seen.bodyAfterTenSeconds) << "the body lies a while";
  EXPECT_FALSE(seen.bodyAfterFourteen) << "and then goes";
  EXPECT_EQ(r.count("Vireon"), 0) << r.log;
}

// Only the tyrant counts in "The Rare One".
TEST(SpawnerScenes, TheRareHuntCountsOnlyTheTyrant) {
  Session s;
  int raptorKill = -1, rexKill = -1;
  Result r = s.play("@2 reject \"Exception\"\n@4s quit\n", {"--level", "12"},
                    {{at(3), [&](engine::Engine& e) {
                        engine::Object* spawner = &activeSpawner(e)->object();
                        // Makes one animal from its template with the spawner's transform, kills
                        // it with a single blow and returns how far the counter moved. Measuring
                        // the difference per kill keeps the raptor's result out of the rex's.
                        auto kill = [&](const char* tmpl) {
                          engine::Object* d =
                              engine::instantiate(engine::resources().findTemplate(tmpl), {}, {},
                                                  &spawner->transform(), tmpl);
                          const int before = LevelComplete::enemyDeadCount;
                          d->getComponent<engine::fps::CreatureDamage>()->applyDamage(1e6f);
                          return LevelComplete::enemyDeadCount - before;
                        };
                        raptorKill = kill("Raptor");
                        rexKill = kill("Rex");
                      }}});
  EXPECT_EQ(r.code, 0) << r.out << r.err << r.log;
  EXPECT_EQ(raptorKill, 0);
  EXPECT_EQ(rexKill, 1);
}

// The script and the hooks interleave: the menu is renamed at 1.9 s, opened with y at 2.5 s, given
// its ID at 2.8 s and pressed at 3 s, and the result is measured at 3.2 s. Moving one step means
// checking its neighbours, for the script finds the menu by its new name.
TEST(SpawnerScenes, TheDemoSpawnsAroundItsObserverAndByIdFromItsMenu) {
  Session s;
  s.scene = "VireonDemo";
  int tracked = -1, rexesBefore = -1, rexesAfter = -1;
  float rexDistance = -1;
  auto rexes = [](engine::Engine& e) {
    int n = 0;
    for (engine::Object* r : e.roots()) n += r->name() == "Wandering Rex" ? 1 : 0;
    return n;
  };
  Result r = s.play(R"(
@2 reject "Exception"
@2s check active SpawnerMenu 0
@2.5s key tap y
@2.6s check active SpawnerMenu 1
@3s press SpawnerMenu/SpawnIdWindow/Spawn
@3.5s key tap y
@3.6s check active SpawnerMenu 0
@4s quit
)",
                    {},
                    {{at(1.9),
                      [&](engine::Engine& e) {
                        tracked = int(activeSpawner(e)->_SpawnedObjects.size());
                        // The menu's clone carries the name the checks above use.
                        for (engine::Object* o : e.roots())
                          if (o->name() == "Vireon UI(Clone)") o->setName("SpawnerMenu");
                        rexesBefore = rexes(e);
                      }},
                     {at(2.8),
                      [&](engine::Engine&) {
                        engine::findByPath("SpawnerMenu/SpawnIdWindow/VireonInputText")
                            ->getComponent<engine::ui::InputField>()
                            ->type("rex");
                      }},
                     {at(3.2), [&](engine::Engine& e) {
                        rexesAfter = rexes(e);
                        engine::Object* p = engine::findObject("Player");
                        // With several rexes the last one in root order sets the distance. Just x
                        // and z count, so a difference in height does not lengthen it.
                        for (engine::Object* o : e.roots())
                          if (o->name() == "Wandering Rex")
                            rexDistance = std::hypot(
                                o->transform().position().x - p->transform().position().x,
                                o->transform().position().z - p->transform().position().z);
                      }}});
  EXPECT_EQ(r.code, 0) << r.out << r.err << r.log;
  EXPECT_GT(tracked, 0);
  EXPECT_EQ(rexesAfter, rexesBefore + 1);
  // Placed on a sphere of 10 around the observer (maybe in the ground), then set on the ground
  // by its agent: at most 10 away across the ground.
  EXPECT_GE(rexDistance, 0.0f);
  EXPECT_LE(rexDistance, 10.5f);
}

// A level file of the game's first ten levels, all won but the last: winning level 10 opens the
// first free hunt, and the file grows to the twelve levels.
TEST(SpawnerScenes, AnOldTenLevelFileOpensTheFreeHuntsInTurn) {
  Session s;
  state::LevelData old;
  // Entry i stands for level i + 1, so ten entries cover levels 1 to 10 and have none for the two
  // free hunts.
  old.unlock = std::vector<bool>(10, true);
  old.isGameStartedFirstTime = false;
  ASSERT_TRUE(state::LevelFile(s.dir()).save(old));
  s.preset["GameRated"] = 1;
  Result r = s.play("@0.5s invoke GameManager LevelComplete\n@2s quit\n", {"--level", "10"});
  EXPECT_EQ(r.code, 0) << r.out << r.err << r.log;
  std::vector<bool> open = s.unlocked();
  ASSERT_EQ(open.size(), size_t(content::kLevelCount));
  EXPECT_TRUE(open[10]);
  EXPECT_FALSE(open[11]);
  // The same session plays on, so this run starts from the file the first one left.
  r = s.play("@0.5s invoke GameManager LevelComplete\n@2s quit\n", {"--level", "11"});
  EXPECT_TRUE(s.unlocked()[11]);
}

}  // namespace
