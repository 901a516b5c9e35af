/*
 * Checks how a Preferences record moves between its four int fields and the store keys _sound,
 * _Level, _LevelUnlock and _score. Instance() loads a new record from the current engine's store,
 * a setter writes the whole record back in one batch, and Reset() empties the store and reloads
 * the record. SpyStore extends MemoryStore to note batches, writes and whether a save follows a
 * delete. fieldsOf() and stored() bring record and store into one comparable shape.
 */
#include "state/Preferences.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../engine/store/temp_dir.h"
#include "engine/core/engine.h"
#include "engine/store/sqlite_store.h"
#include "state/GlobalValue.h"

namespace {

// Records how the record talks to the store.
class SpyStore : public engine::MemoryStore {
 public:
  // Notes the key and whether a batch is open, then stores the value as usual so later reads still
  // work.
  void setInt(std::string_view key, int value) override {
    writes.push_back({std::string(key), depth > 0});
    MemoryStore::setInt(key, value);
  }
  // Runs the work at once, with depth raised so that setInt can tell it is inside; a counter
  // rather than a flag lets batches nest.
  void batch(const std::function<void()>& w) override {
    ++batches;
    ++depth;
    w();
    --depth;
  }
  void deleteAll() override {
    ++deleteAlls;
    MemoryStore::deleteAll();
  }
  // Each call overwrites the flag, so it tells whether any deleteAll() came before the latest
  // save.
  void save() override { saveAfterDelete = deleteAlls > 0; }

  struct Write {
    std::string key;
    bool inBatch;
  };
  std::vector<Write> writes;
  int batches = 0, depth = 0, deleteAlls = 0;
  bool saveAfterDelete = false;
};

// The order is sound, level, unlock, score, and the brace lists in the tests rely on it.
struct Fields {
  int sound, level, unlock, score;
  bool operator==(const Fields&) const = default;
};
Fields fieldsOf(const Preferences& p) {
  return {p.Sound(), p.Level(), p.UnlockLevel(), p.Score()};
}
// A missing key shows as -1, which keeps it apart from a stored 0.
Fields stored(const engine::KeyValueStore& s) {
  return {s.getInt("_sound", -1), s.getInt("_Level", -1), s.getInt("_LevelUnlock", -1),
          s.getInt("_score", -1)};
}

TEST(Preferences, ANewRecordStartsAtOneOneOneZeroButLoadsZerosOnAFreshInstall) {
  engine::Engine e;
  EXPECT_EQ(fieldsOf(Preferences()), (Fields{1, 1, 1, 0}));
  // Loading replaces the constructor's ones with 0 for keys the store does not have.
  EXPECT_EQ(fieldsOf(Preferences::Instance()), (Fields{0, 0, 0, 0}));
  // Reading writes nothing.
  EXPECT_FALSE(e.store().hasKey("_Level"));
}

TEST(Preferences, SettingOnePropertyStoresAllFourInOneBatch) {
  struct Case {
    const char* name;
    // Takes an rvalue so the temporary from Instance() can be passed directly; the lambdas capture
    // nothing and so convert to this pointer type.
    void (*set)(Preferences&&);
    Fields want;
  };
  // The store holds {_sound 1, _Level 2, _LevelUnlock 4, _score 9} before each set.
  const Case cases[] = {
      {"Sound", [](Preferences&& p) { p.Sound(0); }, {0, 2, 4, 9}},
      {"Level", [](Preferences&& p) { p.Level(3); }, {1, 3, 4, 9}},
      {"UnlockLevel", [](Preferences&& p) { p.UnlockLevel(7); }, {1, 2, 7, 9}},
      {"Score", [](Preferences&& p) { p.Score(-5); }, {1, 2, 4, -5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Engine e;
    auto* spy = new SpyStore;
    e.setStore(std::unique_ptr<engine::KeyValueStore>(spy));
    // The qualified calls bypass the spy's override, so this seeding is not counted among the four
    // writes expected below.
    spy->MemoryStore::setInt("_sound", 1);
    spy->MemoryStore::setInt("_Level", 2);
    spy->MemoryStore::setInt("_LevelUnlock", 4);
    spy->MemoryStore::setInt("_score", 9);
    c.set(Preferences::Instance());
    EXPECT_EQ(stored(*spy), c.want);
    EXPECT_EQ(spy->batches, 1);
    ASSERT_EQ(spy->writes.size(), 4u);
    for (const auto& w : spy->writes) EXPECT_TRUE(w.inBatch) << w.key;
    // A newly loaded record must agree too, which proves the values went through the store and not
    // just the old object.
    EXPECT_EQ(fieldsOf(Preferences::Instance()), c.want);
  }
}

TEST(Preferences, OnAFreshInstallSettingLevelWritesTheOtherFieldsAsZero) {
  engine::Engine e;
  // The record loaded zeros before Level was set, so the other three keys are created as 0,
  // neither left missing nor given the constructor's 1.
  Preferences::Instance().Level(3);
  EXPECT_EQ(stored(e.store()), (Fields{0, 3, 0, 0}));
}

TEST(Preferences, EveryInstanceIsAFreshRecord) {
  engine::Engine e;
  // Loaded while the store is empty, so its fields are 0 whatever is written later.
  Preferences held = Preferences::Instance();
  Preferences::Instance().UnlockLevel(2);
  GlobalValue::TotalScore(3);  // unrelated keys do not matter
  // Must follow the UnlockLevel call, which writes all four keys and would put _Level back to 0.
  e.store().setInt("_Level", 6);
  EXPECT_EQ(held.UnlockLevel(), 0);  // a held record keeps what it loaded
  EXPECT_EQ(Preferences::Instance().UnlockLevel(), 2);
  EXPECT_EQ(Preferences::Instance().Level(), 6);
}

TEST(Preferences, ResetDeletesEveryKeyWritesOutAndLoadsZeros) {
  dhtest::TempDir dir;
  {
    engine::Engine e;
    e.setStore(std::make_unique<engine::storage::SqliteStore>(dir.path()));
    engine::KeyValueStore& s = e.store();
    GlobalValue::TotalScore(900);
    // Keys that do not belong to Preferences, to show that Reset() clears the whole store and not
    // only its own four.
    for (const char* k : {"gun0", "gun3", "AK47", "LevelCompleted2", "PolicyAgreed", "Total_Cash",
                          "pkg.gamepad.profile"})
      s.setInt(k, 1);
    s.setFloat("PlayerX", 3.5f);
    s.setString("CurrentLevelName", "Level 2");
    Preferences::Instance().Level(4);
    Preferences::Instance().UnlockLevel(5);

    Preferences p = Preferences::Instance();
    p.Reset();
    // The same object is reloaded by Reset(), and ends at zeros rather than the constructor's {1,
    // 1, 1, 0}.
    EXPECT_EQ(fieldsOf(p), (Fields{0, 0, 0, 0}));
    for (const char* k : {"TotalCoins", "gun0", "gun3", "AK47", "LevelCompleted2", "PlayerX",
                          "CurrentLevelName", "_Level", "_LevelUnlock", "pkg.gamepad.profile"})
      EXPECT_FALSE(s.hasKey(k)) << k;
  }
  // Gone from the file too.
  engine::storage::SqliteStore fresh(dir.path());
  // Read through a second store opened after the first engine closed, so nothing held in memory
  // can answer.
  EXPECT_FALSE(fresh.hasKey("TotalCoins"));
  EXPECT_FALSE(fresh.hasKey("_LevelUnlock"));
  EXPECT_FALSE(fresh.hasKey("gun3"));

  // The store is asked to write itself out after deleting.
  engine::Engine e;
  auto* spy = new SpyStore;
  e.setStore(std::unique_ptr<engine::KeyValueStore>(spy));
  Preferences::Instance().Reset();
  EXPECT_EQ(spy->deleteAlls, 1);
  // True only if save() ran after deleteAll(); a save made before the delete would leave it false.
  EXPECT_TRUE(spy->saveAfterDelete);
}

}  // namespace
