// The whole way round through the real scenes: consent, menu, buying a weapon, the level list,
// the loading screen, a mission won, and back to the level list with the next level open and the
// reward paid.
#include "scenario.h"

namespace {

TEST(Journey, BootBuyWinAndComeBackToTheNextLevelOpen) {
  scenario::Session s;
  s.scene = "Consent";
  s.preset["TotalCoins"] = 200;
  scenario::Result r = s.play(R"(
@60    press Canvas/ConsentPanel/Continue
@300   expect "Scene \"Menu\" loaded"
@300   press MainParent/Play
@360   expect "Scene \"InApp\" loaded"
@360   press Canvas/Right
@390   press Canvas/Buy
@420   press Canvas/WinBuy/Window/BuyNow
@450   check int TotalCoins 0
@450   check int gun1 1
@480   press Canvas/Play
@540   expect "Scene \"LevelSelection\" loaded"
@570   press Canvas/Levels/1
@600   expect "Scene \"Loading\" loaded"
@780   expect "Scene \"Main\" loaded"
@840   check dump Player "weapon=PUMP SHOTGUN"
@900   invoke GameManager LevelComplete
@960   invoke GameManager RateNo
@1080  check active Canvas/LevelCompleteDialog 1
@1080  press Canvas/LevelCompleteDialog/Next
@1200  expect "Scene \"LevelSelection\" loaded"
@1230  check dump Canvas/Levels/2 "unlock=1"
@1230  check dump Canvas/Levels/3 "unlock=0"
@1230  check int TotalCoins 100
@1230  check dump Canvas/Coins/Value "text=100"
@1230  check active Canvas/Levels/2 1
@1240  press Canvas/Levels/2
@1300  expect "Scene \"Loading\" loaded"
@1500  expect "Scene \"Main\" loaded"
@1520  check active Missions/Mission2 1
@1520  check dump Player "weapon=PUMP SHOTGUN"
@1530  quit
)",
                              {}, {}, 60);
  EXPECT_EQ(r.code, 0) << r.out << r.err << "\n--- log ---\n" << r.log;
  std::vector<bool> open = s.unlocked();
  ASSERT_GE(open.size(), 2u);
  EXPECT_TRUE(open[0] && open[1]);
}

}  // namespace
