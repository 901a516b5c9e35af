// The whole way round, played through the automation script with pointer presses: consent,
// splash, menu, buy a weapon, pick level 1, win its mission, back on the level screen with level
// 2 open and the reward paid. The gameplay scene is a stand-in here that pays the reward and
// reports the completion the way the mission does, and holds the weapon kit the hand-out fills.
#include <gtest/gtest.h>

#include "content/frontend_tables.h"
#include "frontend/InApp.h"
#include "frontend/LevelManager.h"
#include "game.h"
#include "state/GlobalValue.h"

namespace {

class StandInKit : public engine::Behaviour, public frontend::WeaponKit {
 public:
  std::vector<bool> owned = std::vector<bool>(1 + content::kWeapons.size(), false);
  int first = -1;
  std::vector<engine::Ref<engine::Object>> weaponObjects() const override { return {}; }
  int weaponCount() const override { return int(owned.size()); }
  void setOwned(int i) override { owned[size_t(i)] = true; }
  void setFirstWeapon(int i) override { first = i; }
  void onStart() override {
    engine::log::info("Mission {} holding kit entry {}", GlobalValue::CurrentLevelIndex(), first);
  }
};

class StandInMission : public engine::Behaviour {
 public:
  void Win() {
    int level = GlobalValue::CurrentLevelIndex();
    GlobalValue::TotalScore(GlobalValue::TotalScore() + content::kLevels[size_t(level - 1)].reward);
    engine::store().setInt(StoreKeys::levelCompleted(level - 1), 1);
    Game::LevelManager::ins->EnsureLoaded(content::kLevelCount);
    Game::LevelManager::ins->Completed();
    engine::scenes().load("LevelSelection");
  }
  const engine::OperationTable* operations() const override {
    static const auto table =
        engine::OperationTable::of<StandInMission>({{"Win", &StandInMission::Win}});
    return &table;
  }
};

TEST(Journey, BootBuyAWeaponWinLevelOneAndFindLevelTwoOpenWithTheRewardPaid) {
  fetest::TempDir dir;
  auto setup = [](engine::Engine& e) {
    e.scenes().registerScene("Main", [] {
      engine::Object* player = engine::createObject("Player");
      player->addComponent<StandInKit>();
      player->addComponent<Unlok_Wepons>();
      player->addComponent<StandInMission>();
    });
  };
  fetest::RunResult r = fetest::play(R"(
@0     set int TotalCoins 200
@1s    press Canvas/ConsentPanel/Continue
@5s    expect "Scene \"Menu\" loaded"
@5s    check dump MainParent/Coins/Value "text=200"
@5s    press MainParent/Play
@6s    expect "Scene \"InApp\" loaded"
@6s    press Canvas/Right
@6.5s  press Canvas/Buy
@7s    check active Canvas/WinBuy 1
@7s    press Canvas/WinBuy/Window/BuyNow
@7.5s  check int TotalCoins 0
@7.5s  check int gun1 1
@7.5s  check active Canvas/Play 1
@8s    press Canvas/Play
@9s    expect "Scene \"LevelSelection\" loaded"
@9s    check dump Canvas/Levels/2 "unlock=0"
@9.5s  press Canvas/Levels/1
@10s   expect "Scene \"Loading\" loaded"
@13s   expect "Scene \"Main\" loaded"
@13s   expect "Mission 1 holding kit entry 2"
@13.5s invoke Player Win
@14.5s check dump Canvas/Levels/2 "unlock=1"
@14.5s check dump Canvas/Levels/3 "unlock=0"
@14.5s check int TotalCoins 100
@14.5s check dump Canvas/Coins/Value "text=100"
@15s   quit
)",
                                     dir.path, {}, setup);
  EXPECT_EQ(r.code, 0) << r.err << r.log;
}

}  // namespace
