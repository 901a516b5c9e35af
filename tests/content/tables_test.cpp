// The content tables hold together: every level has its mission and a way to win it, the
// weapon a level is meant for can be bought from the coins of the levels before it, and the
// missions the scene builds pay what the level screen promises.
#include "scenario.h"

#include <set>
#include <string>

#include "content/frontend_tables.h"
#include "content/level_table.h"
#include "content/mission_table.h"
#include "mission/GameManager.h"
#include "mission/Objectives.h"

namespace {

using content::kLevels;
using content::kWeapons;
using content::mission::MissionRow;
using content::mission::missionTable;

TEST(ContentTables, EveryLevelHasAMissionThatCanBeWon) {
  ASSERT_EQ(missionTable().size(), kLevels.size());
  std::set<std::string> names, cutScenes;
  for (size_t i = 0; i < kLevels.size(); ++i) {
    const MissionRow& m = missionTable()[i];
    SCOPED_TRACE(m.name);
    EXPECT_TRUE(names.insert(m.name).second) << "two missions of one name";
    EXPECT_GT(kLevels[i].reward, 0);
    // Won by kills, by reaching a goal, or by what its hook builds.
    EXPECT_TRUE(m.killsWin() || m.goal.name || m.hook);
    // Kills that win must be there to make (a hook may bring dinosaurs of its own instead).
    if (m.killsWin()) {
      if (m.dinos.empty()) {
        EXPECT_TRUE(m.hook);
      } else {
        EXPECT_GE(m.countedDinos(), m.killTarget);
      }
    }
    if (m.cutScene.name) {
      EXPECT_TRUE(cutScenes.insert(m.cutScene.name).second);
    }
  }
}

// A player who buys in list order up to the weapon a level is meant for has spent no more
// than the first completions of the levels before it paid.
TEST(ContentTables, EachLevelsWeaponIsAffordableFromTheLevelsBeforeIt) {
  int earned = 0;  // a new player has no coins
  for (size_t i = 0; i < kLevels.size(); ++i) {
    SCOPED_TRACE(kLevels[i].name);
    const int w = kLevels[i].weapon;
    ASSERT_TRUE(w >= 0 && w < int(kWeapons.size()));
    int spent = 0;
    for (int k = 0; k <= w; ++k) spent += kWeapons[size_t(k)].price;
    EXPECT_LE(spent, earned);
    earned += kLevels[i].reward;
  }
}

// The scene reads the tables: each built mission pays the level's reward (half on a replay),
// carries its row's briefing and kill target, and the kill counter counts to the same targets.
TEST(ContentTables, TheBuiltMissionsPayWhatTheLevelTablePromises) {
  bool checked = false;
  scenario::Session s;
  auto r =
      s.play("@3 quit\n", {"--level", "1"},
             {{2, [&](engine::Engine& e) {
                 GameManager* gm = GameManager::instance.get();
                 ASSERT_TRUE(gm);
                 ASSERT_EQ(gm->levels.size(), kLevels.size());
                 auto counters = e.findAllOfType<LevelComplete>(true);
                 ASSERT_EQ(counters.size(), 1u);
                 for (size_t i = 0; i < kLevels.size(); ++i) {
                   const LevelsHandler& l = gm->levels[i];
                   SCOPED_TRACE(l.name);
                   EXPECT_EQ(l.name, missionTable()[i].name);
                   EXPECT_EQ(l.Message, missionTable()[i].briefing);
                   EXPECT_EQ(l.levelScore, kLevels[i].reward);
                   EXPECT_EQ(l.levelReplayScore, kLevels[i].reward / 2);
                   EXPECT_EQ(l.levelEnemyDeadTarget, missionTable()[i].killTarget);
                   EXPECT_EQ(counters[0]->levelEnemyDeadTarget.at(i), missionTable()[i].killTarget);
                 }
                 checked = true;
               }}});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(checked);
}

}  // namespace
