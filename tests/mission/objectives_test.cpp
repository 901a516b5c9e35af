// The objective scripts and sound helpers outside a full scene: the decisions for missing
// scene data (no kill target, no start point, too few material slots) and the timing rules.
#include <gtest/gtest.h>

#include "engine/audio/generate.h"
#include "engine/core/engine.h"
#include "engine/kits/fps/fps.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "mission/GameManager.h"
#include "mission/Objectives.h"
#include "state/Preferences.h"

namespace {

class Objectives : public testing::Test {
 protected:
  Objectives() {
    engine::audio::install(engine, true);
    gm = engine::createObject("GameManager")->addComponent<GameManager>();
    // Three levels make 0 to 2 the valid mission indices.
    gm->levels.resize(3);
  }
  // Steps have a fixed length, so frame counts translate into time: 60 frames are one second.
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame(1.0f / 60);
  }
  // The engine is built before the constructor body creates objects in it. gm points to one of
  // those objects' components, so it is of use only while this engine lives.
  engine::Engine engine;
  GameManager* gm;
};

TEST_F(Objectives, AMissionWithoutAKillTargetLogsAnErrorOnceAndNeverCompletesByKills) {
  engine::LogCapture log;
  gm->levelIndex = 2;
  auto* label = engine::createObject("Label")->addComponent<engine::ui::Text>();
  auto* kills = engine::createObject("Kills")->addComponent<LevelComplete>();
  kills->txtTarget = label;
  kills->levelEnemyDeadTarget = {5, 1};  // nothing for index 2
  frames(1);
  EXPECT_EQ(label->text, "0/-");
  // Ten kills are more than either listed target, 5 or 1, so a completion pending here would mean
  // that another mission's target had been used. The error must still be logged only once over all
  // ten.
  for (int i = 0; i < 10; ++i) kills->OnDieEnemy();
  EXPECT_EQ(label->text, "10/-");
  EXPECT_FALSE(kills->isInvoking("LevelCompleted"));
  EXPECT_EQ(log.count("no kill target for mission index 2"), 1);
  // With a target each kill at or past it schedules a completion.
  gm->levelIndex = 1;
  // The count goes on from 10 to 12 while the target becomes 1, so the target has to be looked up
  // at each kill and not just once at the start.
  kills->OnDieEnemy();
  kills->OnDieEnemy();
  EXPECT_EQ(label->text, "12/1");
  EXPECT_TRUE(kills->isInvoking("LevelCompleted"));
}

TEST_F(Objectives, SetPlayerPicksTheStartPointByLevelModTenAndRefusesWhatTheTableLacks) {
  struct Case {
    int level;
    int positionNo;
    bool placed;
  } cases[] = {
      {1, 1, true},  {10, 10, true},  {13, 3, true}, {20, 10, true},
      {0, 10, true}, {-4, -4, false}, {7, 7, false}};  // the table below has 6 briefings only for 7
  // The position is the level modulo 10, with 10 in place of 0: 13 gives 3, 20 and 0 give 10. The
  // remainder of a negative number keeps its sign in C++, so -4 stays -4 and finds no entry.
  for (const auto& c : cases) {
    Preferences::Instance().Level(c.level);
    engine::Object* player = engine::createObject("Player");
    auto* text = engine::createObject("Text")->addComponent<engine::ui::Text>();
    engine::Object* holder = engine::createObject("Holder");
    // The holder stays inactive while the fields are filled, so Set_Player does its work only at
    // setActive(true) below, with its tables complete.
    holder->setActive(false);
    auto* sp = holder->addComponent<Set_Player>();
    sp->fpsPlayer = player;
    sp->missionTxt = text;
    for (int k = 0; k < 10; ++k) {
      engine::Object* p = engine::createObject("P");
      // Point k lies at x = k + 1, so the player's x afterwards names the point that was used.
      p->transform().setPosition({float(k + 1), 0, 0});
      sp->fpsPlayerPos.push_back(p);
      // For level 7 the briefings stop at 6 while all ten start points exist. Position 7 then
      // lacks only its text, and the player must still not be moved.
      if (k < 6 || c.level != 7) sp->missionsStatment.push_back("B" + std::to_string(k + 1));
    }
    engine::LogCapture log;
    holder->setActive(true);
    EXPECT_EQ(sp->positionNo, c.positionNo) << c.level;
    if (c.placed) {
      EXPECT_FLOAT_EQ(player->transform().position().x, float(c.positionNo)) << c.level;
      EXPECT_EQ(text->text, "B" + std::to_string(c.positionNo)) << c.level;
    } else {
      EXPECT_FLOAT_EQ(player->transform().position().x, 0) << c.level;
      EXPECT_EQ(log.count("no start point or briefing"), 1) << c.level;
    }
  }
}

TEST_F(Objectives, TheEnvironmentVariantWritesTheFixedSlotsAndSkipsRenderersWithTooFew) {
  // All slots of a renderer begin with one shared material that is neither road nor tree, so
  // comparing pointers shows which slots were written.
  auto make = [](int slots) {
    auto* r = engine::createObject("R")->addComponent<engine::render::MeshRenderer>();
    r->materials.assign(size_t(slots), std::make_shared<engine::render::Material>());
    return r;
  };
  int changed = 0, unchanged = 0;
  // The variant is drawn at random. Seeding makes each draw repeatable, and 40 seeds give both
  // outcomes often enough for the counts at the end.
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    engine::random().setSeed(seed);
    auto road = std::make_shared<engine::render::Material>();
    auto tree = std::make_shared<engine::render::Material>();
    auto* r1 = make(6);
    auto* short1 = make(5);  // roads1 writes slot 5: this one has none
    auto* t = make(4);
    auto* env = engine::createObject("Env")->addComponent<Set_Env_Texture>();
    env->roads1 = {r1, short1};
    env->trees = {t};
    env->road = road;
    env->tree = tree;
    engine::LogCapture log;
    // The fields were filled after addComponent, so the variant must not be applied before this
    // first frame.
    frames(1);
    if (env->variant() == 1) {
      ++changed;
      EXPECT_EQ(r1->materials[5], road);
      EXPECT_NE(r1->materials[4], road);
      for (int s = 0; s < 4; ++s) EXPECT_EQ(t->materials[size_t(s)], tree);
      EXPECT_EQ(log.count("has no material slot 5"), 1);
    } else {
      ++unchanged;
      EXPECT_NE(r1->materials[5], road);
      EXPECT_NE(t->materials[0], tree);
    }
  }
  EXPECT_GT(changed, 5);
  EXPECT_GT(unchanged, 5);
}

TEST_F(Objectives, SoundsNeverOverlapAndOneShotSoundObjectsGoTwoSecondsAfterEachEnable) {
  engine::Object* o = engine::createObject("Sounds");
  auto* src = o->addComponent<engine::audio::AudioSource>();
  src->playOnAwake = false;
  auto* sm = o->addComponent<Sound_Manager>();
  frames(1);
  EXPECT_EQ(Sound_Manager::instance.get(), sm);
  auto clip = engine::audio::gen::tone("Beep", 440, 1.0f);
  sm->Play_Sound(clip);
  EXPECT_TRUE(src->isPlaying());
  // The counter is read while the first tone plays; a sound that is dropped must leave it
  // unchanged.
  const int played = engine::fps::effectsPlayed();
  sm->Play_Sound(engine::audio::gen::tone("Other", 880, 0.1f));  // dropped
  EXPECT_EQ(engine::fps::effectsPlayed(), played);
  // 70 frames are about 1.17 s, enough for the 1 s tone to end.
  frames(70);
  EXPECT_FALSE(src->isPlaying());  // the first (1 s) ended; the second never played

  engine::Object* boom = engine::createObject("Boom");
  // The Ref turns false once the object is destroyed, which a raw pointer could not tell.
  engine::Ref<engine::Object> ref(boom);
  boom->addComponent<DestroySOund>();
  // After 60 frames, 1 s, the object must still exist. 120 more make 3 s, past the 2 s limit.
  frames(60);
  boom->setActive(false);
  EXPECT_TRUE(ref);
  frames(120);
  EXPECT_FALSE(ref);  // the delayed call runs while the object is inactive too
}

}  // namespace
