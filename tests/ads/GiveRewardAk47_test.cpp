#include <gtest/gtest.h>

#include "ads/RewardScripts.h"
#include "engine/core/store.h"
#include "engine/kits/fps/fps.h"

namespace {

// The rifle-reward notice on a creature: hidden at start, shown once when the creature's points
// reach 0 (also when a later hit takes them lower), hidden 3 s of game time later, and nothing
// stored.
TEST(GiveRewardAk47, TheNoticeShowsOnceForThreeSecondsWhenTheCreatureDies) {
  engine::Engine e;
  engine::Object* notice = engine::createObject("Ak47UnlockTxt");
  engine::Object* rex = engine::createObject("Rex");
  auto* damage = rex->addComponent<engine::fps::CreatureDamage>();
  damage->hitPoints = 50;
  auto* reward = rex->addComponent<Give_Reward_Ak47>();
  reward->ak47_Unlock_Txt = notice;
  auto step = [&](int frames) {
    for (int i = 0; i < frames; ++i) e.frame(1.0f / 60.0f);
  };
  step(1);
  EXPECT_FALSE(notice->activeSelf()) << "hidden when it starts";
  damage->applyDamage(20);
  step(5);
  EXPECT_FALSE(notice->activeSelf()) << "the creature still lives";
  damage->applyDamage(30);
  step(1);
  EXPECT_TRUE(notice->activeSelf());
  EXPECT_TRUE(reward->isReward);
  step(170);  // 2.85 s
  EXPECT_TRUE(notice->activeSelf());
  step(15);
  EXPECT_FALSE(notice->activeSelf()) << "hidden 3 s later";
  damage->applyDamage(10);  // hits on the dead creature do not show it again
  step(30);
  EXPECT_FALSE(notice->activeSelf());
  EXPECT_FALSE(e.store().hasKey("gun2"));
  auto* mem = dynamic_cast<engine::MemoryStore*>(&e.store());
  ASSERT_NE(mem, nullptr);
  EXPECT_TRUE(mem->values().empty()) << "no weapon ownership is written";
}

}  // namespace
