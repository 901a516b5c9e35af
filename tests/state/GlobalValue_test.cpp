/*
 * Checks that the GlobalValue properties read and write ints straight through the engine's
 * key-value store, and that StoreKeys builds indexed key names. The accessors take no engine
 * argument, so a test builds an engine::Engine first and they reach that engine's store. The
 * kProperties table pairs a store key with its getter and setter, so one loop runs the same checks
 * on each pair. Tests about lasting data put an SqliteStore in a temporary folder.
 */
#include "state/GlobalValue.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "../engine/store/temp_dir.h"
#include "engine/core/engine.h"
#include "engine/store/sqlite_store.h"

namespace {

// Getter and setter share one overloaded name; the pointer types of get and set pick the right
// overload when the table is filled.
struct Property {
  const char* key;
  int (*get)();
  void (*set)(int);
};

// The key can differ from the function name: TotalScore is kept under "TotalCoins". A new property
// needs a row here to be covered by the table tests.
const Property kProperties[] = {
    {"TotalCoins", GlobalValue::TotalScore, GlobalValue::TotalScore},
    {"CurrentLevel", GlobalValue::CurrentLevelIndex, GlobalValue::CurrentLevelIndex},
    {"CurrentModeIndexString", GlobalValue::CurrentModeIndex, GlobalValue::CurrentModeIndex},
    {"PlayerIndex", GlobalValue::PlayerIndex, GlobalValue::PlayerIndex},
    {"MusicHandler", GlobalValue::MusicHandler, GlobalValue::MusicHandler},
    {"SoundHandler", GlobalValue::SoundHandler, GlobalValue::SoundHandler},
    {"GameRated", GlobalValue::GameRated, GlobalValue::GameRated},
};

TEST(GlobalValue, OnAFreshInstallEveryPropertyReadsZero) {
  // Declared before the engine, so it is destroyed after it and the folder object outlives the
  // open database.
  dhtest::TempDir dir;
  engine::Engine e;
  e.setStore(std::make_unique<engine::storage::SqliteStore>(dir.path()));
  for (const auto& p : kProperties) EXPECT_EQ(p.get(), 0) << p.key;
  // So the mission controller's mission index is -1.
  EXPECT_EQ(GlobalValue::CurrentLevelIndex() - 1, -1);
}

TEST(GlobalValue, EachPropertyGoesStraightToItsOwnKey) {
  // Values no screen expects are kept as they are: there are no range checks.
  const int values[] = {1, -7, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
  for (const auto& p : kProperties) {
    for (int v : values) {
      SCOPED_TRACE(std::string(p.key) + " = " + std::to_string(v));
      // A new engine and store per value; keys left from an earlier round would break the count of
      // one below.
      engine::Engine e;
      // The engine owns the store; this plain pointer only looks inside it and is valid while e
      // keeps that store.
      auto* mem = new engine::MemoryStore;
      e.setStore(std::unique_ptr<engine::KeyValueStore>(mem));
      p.set(v);
      ASSERT_EQ(mem->values().size(), 1u);  // this key and no other
      // The default 12345 is not among the values, so a missing key cannot pass for a stored one.
      EXPECT_EQ(e.store().getInt(p.key, 12345), v);
      EXPECT_EQ(p.get(), v);
      // No caching: a write through the store is what the property reads next.
      e.store().setInt(p.key, v / 2 + 3);
      // Halving before adding keeps the int limits from overflowing, and the result differs from v
      // for each value: 1 gives 3, -7 gives 0.
      EXPECT_EQ(p.get(), v / 2 + 3);
      // A key of another type reads 0.
      e.store().setString(p.key, "5");
      EXPECT_EQ(p.get(), 0);
    }
  }
}

TEST(GlobalValue, SettingsLastAcrossRuns) {
  dhtest::TempDir dir;
  {
    engine::Engine e;
    e.setStore(std::make_unique<engine::storage::SqliteStore>(dir.path()));
    GlobalValue::TotalScore(1200);
    GlobalValue::MusicHandler(1);
    GlobalValue::CurrentLevelIndex(4);
  }
  // The first engine has gone out of scope by now, so these values can only come from the database
  // file.
  engine::Engine e;
  e.setStore(std::make_unique<engine::storage::SqliteStore>(dir.path()));
  EXPECT_EQ(GlobalValue::TotalScore(), 1200);
  EXPECT_EQ(GlobalValue::MusicHandler(), 1);
  EXPECT_EQ(GlobalValue::CurrentLevelIndex(), 4);
  EXPECT_EQ(GlobalValue::SoundHandler(), 0);
}

TEST(StoreKeys, IndexedKeysAreTheTextThenTheIndexInDecimal) {
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {StoreKeys::levelCompleted(0), "LevelCompleted0"},
      {StoreKeys::levelCompleted(2), "LevelCompleted2"},
      {StoreKeys::levelCompleted(10), "LevelCompleted10"},
      {StoreKeys::gun(0), "gun0"},
      {StoreKeys::gun(12), "gun12"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);

  // Completing the mission at index 2 leaves the flag of index 1 untouched.
  engine::Engine e;
  // An explicit 0 is stored so that the read below, with default -1, tells an untouched flag from
  // a missing one.
  e.store().setInt(StoreKeys::levelCompleted(1), 0);
  e.store().setInt(StoreKeys::levelCompleted(2), 1);
  EXPECT_EQ(e.store().getInt("LevelCompleted1", -1), 0);
  EXPECT_EQ(e.store().getInt("LevelCompleted2"), 1);
  EXPECT_FALSE(e.store().hasKey("LevelCompleted3"));
}

}  // namespace

namespace {

// Sums past either limit stop at the limit: kMax - 10 plus 100 gives kMax, while kMin plus kMax
// fits and gives -1.
TEST(GlobalValue, CoinsAddedOrSpentAreHeldWithinTheRangeOfInt) {
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  struct Case {
    int total, delta, expected;
  };
  const Case cases[] = {
      {100, 50, 150},   {200, -200, 0},   {kMax, 100, kMax}, {kMax - 10, 100, kMax},
      {kMin, -5, kMin}, {kMin, kMax, -1}, {-3, 3, 0},
  };
  engine::Engine e;
  for (const Case& c : cases) {
    // Each case overwrites the total first, so sharing one engine carries nothing over from the
    // case before.
    GlobalValue::TotalScore(c.total);
    EXPECT_EQ(GlobalValue::AddToTotalScore(c.delta), c.expected) << c.total << " + " << c.delta;
    // The held value must be stored as well as returned.
    EXPECT_EQ(GlobalValue::TotalScore(), c.expected);
  }
}

}  // namespace
