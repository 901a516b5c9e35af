/*
 * Tests the SQLite-backed settings store through its public interface, mostly by writing with one
 * store object and reading with a second one on the same folder, which shows what reached the file
 * and not just the cache. The later tests damage, empty, replace or lock the file between two
 * openings and check what the next opening makes of it: restored from the backup, started afresh,
 * or kept in memory. Because a clean start refreshes the backup, the order in which stores are
 * opened and closed decides what the backup holds. Errors and warnings are checked through a log
 * capture that must exist before the store is constructed.
 */
#include "engine/store/sqlite_store.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <variant>

#include "engine/core/log.h"
#include "temp_dir.h"

using dhtest::TempDir;
using engine::LogCapture;
using engine::LogLevel;
using engine::storage::SqliteStore;
using engine::storage::StoreOptions;
namespace fs = std::filesystem;

namespace {

using Value = std::variant<int, float, std::string>;

struct RoundTrip {
  const char* name;
  std::string key;
  Value value;
};

// A variant holds one alternative at a time, so exactly one of the three branches writes.
void write(SqliteStore& s, const std::string& key, const Value& v) {
  if (auto* i = std::get_if<int>(&v)) s.setInt(key, *i);
  if (auto* f = std::get_if<float>(&v)) s.setFloat(key, *f);
  if (auto* t = std::get_if<std::string>(&v)) s.setString(key, *t);
}

// Reads `key` as the type of `expected` and compares (bit for bit for floats, NaN included).
void expectValue(const SqliteStore& s, const std::string& key, const Value& expected,
                 const char* where) {
  SCOPED_TRACE(where);
  // A fatal failure leaves this helper only, not the test that called it; the remaining cases
  // still run.
  ASSERT_TRUE(s.hasKey(key));
  if (auto* i = std::get_if<int>(&expected)) {
    // The fallbacks here and below differ from the values in the table, so a read that falls back
    // cannot pass for a stored value.
    EXPECT_EQ(s.getInt(key, 12345), *i);
  }
  if (auto* f = std::get_if<float>(&expected)) {
    float got = s.getFloat(key, 12345.0f);
    // NaN compares unequal to itself, so it needs its own check.
    if (std::isnan(*f))
      EXPECT_TRUE(std::isnan(got));
    else
      EXPECT_EQ(got, *f);
  }
  if (auto* t = std::get_if<std::string>(&expected)) {
    EXPECT_EQ(s.getString(key, "fallback"), *t);
  }
}

TEST(SqliteStore, ValuesRoundTripThroughTheCacheAndTheFile) {
  // Covers the limits of each type and text that could be cut or misread on its way to the file.
  // Strings with a NUL are built with an explicit length, since a plain literal would end at the
  // NUL. The key "gun\0" "1" is split in two because \01 would be read as one octal escape;
  // joined, it has 5 bytes.
  const std::vector<RoundTrip> cases = {
      {"int zero", "TotalCoins", 0},
      {"int negative", "CurrentLevel", -1},
      {"int max", "big", std::numeric_limits<int>::max()},
      {"int min", "small", std::numeric_limits<int>::min()},
      {"float fraction", "PlayerX", 0.1f},
      {"float tiny", "PlayerY", -1.17549435e-38f},
      {"float large", "PlayerZ", 3.4e38f},
      {"float infinity", "inf", std::numeric_limits<float>::infinity()},
      {"float nan", "nan", std::numeric_limits<float>::quiet_NaN()},
      {"string empty", "CurrentLevelName", std::string()},
      {"string text", "label", std::string("Level 3")},
      {"string utf-8", "utf8", std::string("T-Rex \xc3\xa9\xe2\x9c\x93")},
      {"string with NUL", "nul", std::string("a\0b", 3)},
      {"string SQL", "sql", std::string("x'); DELETE FROM kv; --")},
      {"string 100 KiB", "long", std::string(100 * 1024, 'z')},
      {"empty key", "", 7},
      {"key with quotes and spaces", "weapon 'Rifle' \"A\"", 1},
      {"key with SQL", "k' OR '1'='1", 2},
      {"key with NUL",
       std::string("gun\0"
                   "1",
                   5),
       3},
  };
  TempDir dir;
  {
    // While this store is open, reads may come from its cache. The end of the block closes it, so
    // the second store has nothing but the file to read from.
    SqliteStore s(dir.path());
    ASSERT_FALSE(s.inMemoryOnly()) << s.problem();
    // All values are written before the first is read, so a key that overwrote another would show
    // up as a wrong value.
    for (const auto& c : cases) write(s, c.key, c.value);
    for (const auto& c : cases) expectValue(s, c.key, c.value, c.name);
  }
  SqliteStore fresh(dir.path());
  for (const auto& c : cases) expectValue(fresh, c.key, c.value, c.name);
  // The SQL-looking key did not match the others: exactly one key per case.
  fresh.deleteKey("k' OR '1'='1");
  EXPECT_TRUE(fresh.hasKey("TotalCoins"));
}

TEST(SqliteStore, AbsentKeysAndOtherTypesReadTheFallback) {
  TempDir dir;
  SqliteStore s(dir.path());
  s.setInt("i", 5);
  s.setFloat("f", 2.5f);
  s.setString("s", "text");
  // One key with the results expected from reading it as each of the three types.
  struct Read {
    const char* key;
    int asInt;
    float asFloat;
    std::string asString;
  };
  // Plain reads: absent keys and keys of another type give 0, 0.0 and "".
  const std::vector<Read> plain = {
      {"absent", 0, 0.0f, ""}, {"i", 5, 0.0f, ""}, {"f", 0, 2.5f, ""}, {"s", 0, 0.0f, "text"}};
  for (const auto& r : plain) {
    SCOPED_TRACE(r.key);
    EXPECT_EQ(s.getInt(r.key), r.asInt);
    EXPECT_EQ(s.getFloat(r.key), r.asFloat);
    EXPECT_EQ(s.getString(r.key), r.asString);
  }
  // With a fallback: given back exactly where the plain read gave the default.
  EXPECT_EQ(s.getInt("absent", -9), -9);
  EXPECT_EQ(s.getInt("f", -9), -9);
  EXPECT_EQ(s.getFloat("i", 4.0f), 4.0f);
  EXPECT_EQ(s.getString("i", "dflt"), "dflt");
  EXPECT_FALSE(s.hasKey("absent"));

  // A key written with another type takes the new type, also after reopening; rewriting an
  // equal value of another type, or -0.0 over 0.0, is a change too.
  s.setString("i", "now text");
  s.setInt("same", 0);
  // Equal in number but not in type: once the float is stored, reading "same" as an int must give
  // the fallback, -1.
  s.setFloat("same", 0.0f);
  s.setFloat("zero", 0.0f);
  // -0.0 == 0.0 is true, so a store that skipped unchanged values by comparing with == would lose
  // this write. The sign bit read after reopening shows that it was kept.
  s.setFloat("zero", -0.0f);
  SqliteStore fresh(dir.path());
  EXPECT_EQ(fresh.getInt("same", -1), -1);
  EXPECT_TRUE(std::signbit(fresh.getFloat("zero", 1.0f)));
  EXPECT_EQ(fresh.getInt("i", -1), -1);
  EXPECT_EQ(fresh.getString("i"), "now text");
  EXPECT_EQ(fresh.getFloat("s", 1.5f), 1.5f);
}

TEST(SqliteStore, AWriteIsInTheFileWhenTheCallReturns) {
  TempDir dir;
  SqliteStore writer(dir.path());
  writer.setInt("TotalCoins", 250);
  writer.setString("CurrentLevelName", "Jungle");
  // A second store opened while the first is still open reads the file, not the first's cache.
  SqliteStore reader(dir.path());
  EXPECT_EQ(reader.getInt("TotalCoins"), 250);
  EXPECT_EQ(reader.getString("CurrentLevelName"), "Jungle");
  writer.deleteKey("TotalCoins");
  // Opened after the deletion while the other two stores are still open, so the deletion must have
  // reached the file without any store being closed.
  SqliteStore after(dir.path());
  EXPECT_FALSE(after.hasKey("TotalCoins"));
  EXPECT_TRUE(after.hasKey("CurrentLevelName"));
}

TEST(SqliteStore, ABatchThatThrowsLeavesNothingWritten) {
  TempDir dir;
  SqliteStore s(dir.path());
  s.setInt("a", 1);
  s.setString("keep", "kept");
  EXPECT_THROW(s.batch([&] {
    // The batch overwrites, inserts, deletes and then wipes everything before it throws, so
    // undoing it has to bring back old values as well as drop new ones.
    s.setInt("a", 2);
    s.setInt("b", 3);
    s.deleteKey("keep");
    s.deleteAll();
    s.setFloat("c", 4.0f);
    throw std::runtime_error("stop");
  }),
               std::runtime_error);
  // Run against both the live store and a newly opened one, since the cache and the file have to
  // be rolled back together.
  auto expectBefore = [](const SqliteStore& st, const char* where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(st.getInt("a"), 1);
    EXPECT_FALSE(st.hasKey("b"));
    EXPECT_FALSE(st.hasKey("c"));
    EXPECT_EQ(st.getString("keep"), "kept");
  };
  expectBefore(s, "cache");
  expectBefore(SqliteStore(dir.path()), "file");

  // The store is usable afterwards, and a batch that completes lands whole.
  s.batch([&] {
    s.setInt("a", 10);
    s.setInt("b", 20);
  });
  SqliteStore fresh(dir.path());
  EXPECT_EQ(fresh.getInt("a"), 10);
  EXPECT_EQ(fresh.getInt("b"), 20);
}

TEST(SqliteStore, AnInnerBatchThatThrowsIsUndoneAloneWhenItsCallerGoesOn) {
  TempDir dir;
  SqliteStore s(dir.path());
  s.batch([&] {
    s.setInt("outer", 1);
    try {
      s.batch([&] {
        s.setInt("inner", 2);
        // Overwrites a value the outer batch has set but not yet committed. Undoing the inner
        // batch must return it to 1, not to absent, and must leave the outer batch open for the
        // write that follows.
        s.setInt("outer", 99);
        throw std::runtime_error("inner");
      });
    } catch (const std::runtime_error&) {
    }
    s.setInt("after", 3);
  });
  auto expectResult = [](const SqliteStore& st, const char* where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(st.getInt("outer"), 1);
    EXPECT_FALSE(st.hasKey("inner"));
    EXPECT_EQ(st.getInt("after"), 3);
  };
  expectResult(s, "cache");
  expectResult(SqliteStore(dir.path()), "file");
}

TEST(SqliteStore, DeleteAllEmptiesTheFile) {
  TempDir dir;
  SqliteStore s(dir.path());
  s.setInt("TotalCoins", 5);
  s.setString("CurrentLevelName", "x");
  s.deleteAll();
  s.save();
  EXPECT_FALSE(s.hasKey("TotalCoins"));
  SqliteStore fresh(dir.path());
  EXPECT_FALSE(fresh.hasKey("TotalCoins"));
  EXPECT_FALSE(fresh.hasKey("CurrentLevelName"));
  // Goes by the path of the file and is called while both stores still have it open.
  EXPECT_EQ(SqliteStore::checkIntegrity(s.file()), "ok");
}

// -------------------------------------------------------------------------------------------
// A damaged file is moved aside, kept as found, and the backup of the last clean start restored
// -------------------------------------------------------------------------------------------
struct Damage {
  // One way of spoiling a store file, applied to its bytes in memory; the caller writes them back.
  const char* name;
  void (*apply)(std::string& bytes);
};

// Other tests use entry 0 as their standard damage, so the overwritten header has to stay first.
// Its 16 characters replace exactly the 16-byte signature at the start of an SQLite file.
const Damage kDamages[] = {
    {"header overwritten", [](std::string& b) { b.replace(0, 16, "not a database!!"); }},
    {"table page scribbled",
     [](std::string& b) {
       // Offsets assume pages of 4096 bytes, so this spoils bytes 4104 to 4295, inside the second
       // page. The first page, with the file header, stays intact, so the damage cannot be seen
       // from the header alone.
       for (size_t i = 4096 + 8; i < b.size() && i < 4096 + 200; ++i) b[i] = char(0xA5 ^ i);
     }},
    {"page count wrong",
     [](std::string& b) {
       // Bytes 28 to 31 of an SQLite header hold the page count, highest byte first. Setting the
       // first and last of them to 0x7f claims more than two billion pages.
       b[28] = char(0x7f);
       b[31] = char(0x7f);
     }},
    {"truncated", [](std::string& b) { b.resize(4096 + 100); }},
};

// Leaves a store whose backup holds {coins: 100} and whose file holds {coins: 200, name: "late"}.
void prepareStoreWithBackup(const TempDir& dir) {
  {
    SqliteStore first(dir.path());
    first.setInt("TotalCoins", 100);
    // The guns give the table page many rows, so the damage cases hit a page that is in use.
    for (int i = 0; i < 40; ++i) first.setString("gun" + std::to_string(i), std::string(60, 'g'));
  }
  SqliteStore second(dir.path());  // a clean start: backs up what the first one wrote
  // Written after the backup was taken at this store's opening. So 100 coins and no "name"
  // identify the backup's content, while 200 coins would mean the file was read.
  second.setInt("TotalCoins", 200);
  second.setString("name", "late");
}

TEST(SqliteStore, ADamagedFileIsMovedAsideAndTheBackupRestored) {
  for (const auto& d : kDamages) {
    SCOPED_TRACE(d.name);
    TempDir dir;
    prepareStoreWithBackup(dir);
    const fs::path file = dir / SqliteStore::kFileName;
    // SQLite reads pages from a leftover -wal in preference to the main file, which could hide the
    // damage about to be done.
    ASSERT_FALSE(fs::exists(dir / "settings.db-wal")) << "closing should have checkpointed";
    std::string bytes = dhtest::readFile(file);
    // At least two pages are needed for the damages to fall inside the file; cutting it to 4196
    // bytes must shorten it.
    ASSERT_GE(bytes.size(), 8192u);
    d.apply(bytes);
    dhtest::writeFile(file, bytes);

    // Set up before the store, because the messages come from its constructor.
    LogCapture log;
    SqliteStore s(dir.path());
    EXPECT_FALSE(s.inMemoryOnly()) << s.problem();
    EXPECT_TRUE(s.restoredFromBackup());
    EXPECT_EQ(s.getInt("TotalCoins"), 100);
    EXPECT_FALSE(s.hasKey("name"));
    EXPECT_TRUE(log.contains("is damaged")) << log.text();
    EXPECT_GE(log.countAtLeast(LogLevel::Error), 1);
    // Kept as found, beside the store.
    ASSERT_FALSE(s.movedAside().empty());
    EXPECT_EQ(s.movedAside().parent_path(), dir.path());
    EXPECT_NE(s.movedAside().filename().string().find("settings.db.damaged-"), std::string::npos);
    // Compared with the damaged bytes, so the file must have been moved without any repair or
    // change.
    EXPECT_EQ(dhtest::readFile(s.movedAside()), bytes);
    // The restored store takes writes, and the next start is clean.
    s.setInt("TotalCoins", 150);
    LogCapture second;
    SqliteStore again(dir.path());
    EXPECT_EQ(again.getInt("TotalCoins"), 150);
    EXPECT_FALSE(again.restoredFromBackup());
    EXPECT_EQ(second.countAtLeast(LogLevel::Error), 0) << second.text();
  }
}

TEST(SqliteStore, WithoutAUsableBackupADamagedStoreStartsEmpty) {
  struct Case {
    const char* name;
    void (*backup)(const fs::path& backupFile);
  };
  // Each entry takes away the backup's use in its own way, after a valid one has been made.
  const Case cases[] = {
      {"no backup", [](const fs::path& b) { fs::remove(b); }},
      {"backup damaged too",
       [](const fs::path& b) { dhtest::writeFile(b, "garbage, not SQLite"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    prepareStoreWithBackup(dir);
    const fs::path file = dir / SqliteStore::kFileName;
    const fs::path backup = dir / "settings.db.backup";
    ASSERT_TRUE(fs::exists(backup));
    c.backup(backup);
    std::string bytes = dhtest::readFile(file);
    kDamages[0].apply(bytes);
    dhtest::writeFile(file, bytes);
    const std::string backupBytes = fs::exists(backup) ? dhtest::readFile(backup) : "";

    LogCapture log;
    SqliteStore s(dir.path());
    EXPECT_FALSE(s.inMemoryOnly()) << s.problem();
    EXPECT_FALSE(s.restoredFromBackup());
    EXPECT_FALSE(s.hasKey("TotalCoins"));
    // At least two errors, where a successful restore is asked for just one.
    EXPECT_GE(log.countAtLeast(LogLevel::Error), 2) << log.text();
    EXPECT_EQ(dhtest::readFile(s.movedAside()), bytes);
    s.setInt("TotalCoins", 1);
    // Opening this second store is also the clean start that writes a new backup, which the check
    // below relies on.
    EXPECT_EQ(SqliteStore(dir.path()).getInt("TotalCoins"), 1);
    // A damaged backup is never deleted; the clean start above replaced it with a good one.
    if (!backupBytes.empty()) {
      EXPECT_EQ(SqliteStore::checkIntegrity(backup), "ok");
    }
  }
}

TEST(SqliteStore, TwoDamagesInOneSecondKeepBothFiles) {
  TempDir dir;
  prepareStoreWithBackup(dir);
  const fs::path file = dir / SqliteStore::kFileName;
  std::vector<fs::path> moved;
  // The first pass damages the original file and the second the store restored by the first. Each
  // store closes at the end of its pass, before the file is touched again. The passes can fall
  // within the same second, so a name made from the time alone would not keep the two files apart.
  for (int i = 0; i < 2; ++i) {
    std::string bytes = dhtest::readFile(file);
    kDamages[0].apply(bytes);
    dhtest::writeFile(file, bytes);
    SqliteStore s(dir.path());
    ASSERT_TRUE(s.restoredFromBackup());
    moved.push_back(s.movedAside());
  }
  EXPECT_NE(moved[0], moved[1]);
  EXPECT_TRUE(fs::exists(moved[0]));
  EXPECT_TRUE(fs::exists(moved[1]));
}

// -------------------------------------------------------------------------------------------
// A folder that cannot be used, or a disk that fills up, leaves an in-memory store
// -------------------------------------------------------------------------------------------
TEST(SqliteStore, AnUnusableFolderGivesAnInMemoryStoreWithOneError) {
  TempDir dir;
  dhtest::writeFile(dir / "plain-file", "x");
  fs::create_directories(dir / "blocked" / SqliteStore::kFileName);  // a folder where the file goes
  struct Case {
    const char* name;
    fs::path folder;
  };
  // Four ways to have no usable file: a parent that is not a folder, a place that refuses new
  // folders, a folder sitting under the store's own file name, and no path at all.
  const Case cases[] = {
      {"below a regular file", dir / "plain-file" / "sub"},
      {"inside /proc", "/proc/dinohunt-store-test/data"},
      {"the store's name is taken by a folder", dir / "blocked"},
      {"no folder set", fs::path()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    SqliteStore s(c.folder);
    EXPECT_TRUE(s.inMemoryOnly());
    EXPECT_FALSE(s.problem().empty());
    EXPECT_EQ(log.countAtLeast(LogLevel::Error), 1) << log.text();
    EXPECT_TRUE(log.contains(s.problem()));
    // The session goes on from memory, batches included.
    s.setInt("TotalCoins", 30);
    s.batch([&] { s.setString("name", "n"); });
    // Rollback has to work without a database too: the value returns to 30 although no transaction
    // stands behind the batch.
    EXPECT_THROW(s.batch([&] {
      s.setInt("TotalCoins", 31);
      throw std::runtime_error("x");
    }),
                 std::runtime_error);
    EXPECT_EQ(s.getInt("TotalCoins"), 30);
    EXPECT_EQ(s.getString("name"), "n");
    EXPECT_EQ(log.countAtLeast(LogLevel::Error), 1) << "logged once";
  }
}

TEST(SqliteStore, AWriteThatFailsKeepsTheValueAndSwitchesToMemory) {
  TempDir dir;
  LogCapture log;
  // A page limit just above the empty store plays a full disk.
  SqliteStore s(dir.path(), StoreOptions{engine::storage::Sync::Full, 4});
  ASSERT_FALSE(s.inMemoryOnly()) << s.problem();
  // Small enough for the four pages allowed, so the store is still on its file at this point.
  s.setInt("TotalCoins", 7);
  EXPECT_EQ(log.countAtLeast(LogLevel::Error), 0);

  // Four pages of 4096 bytes hold 16 KiB, so a value of 64 KiB cannot fit.
  const std::string big(64 * 1024, 'x');
  s.setString("big", big);
  EXPECT_TRUE(s.inMemoryOnly());
  // SQLite's own message for this error says that the database or disk is full.
  EXPECT_NE(s.problem().find("full"), std::string::npos) << s.problem();
  EXPECT_EQ(s.getString("big"), big);
  EXPECT_EQ(log.countAtLeast(LogLevel::Error), 1);

  // Later writes and batches stay in memory without another error.
  s.setInt("TotalCoins", 8);
  s.batch([&] { s.setInt("later", 1); });
  EXPECT_EQ(s.getInt("TotalCoins"), 8);
  EXPECT_EQ(log.countAtLeast(LogLevel::Error), 1) << log.text();

  // The file still has what was written before the failure, intact.
  SqliteStore fresh(dir.path());
  EXPECT_FALSE(fresh.inMemoryOnly());
  // 7 and not 8: the later value was set after the switch to memory and did not go to the file.
  EXPECT_EQ(fresh.getInt("TotalCoins"), 7);
  EXPECT_FALSE(fresh.hasKey("big"));
  EXPECT_FALSE(fresh.hasKey("later"));
}

TEST(SqliteStore, ABatchWhoseCommitFailsKeepsItsValuesInMemory) {
  TempDir dir;
  LogCapture log;
  SqliteStore s(dir.path(), StoreOptions{engine::storage::Sync::Full, 4});
  s.setInt("before", 1);
  // The big string in the middle is what cannot be written. Nothing is thrown to the caller, so
  // the batch runs to its end, and the values before and after the string must both stay readable.
  s.batch([&] {
    s.setInt("a", 1);
    s.setString("big", std::string(64 * 1024, 'y'));
    s.setInt("b", 2);
  });
  EXPECT_TRUE(s.inMemoryOnly());
  EXPECT_EQ(s.getInt("a"), 1);
  EXPECT_EQ(s.getInt("b"), 2);
  EXPECT_EQ(log.countAtLeast(LogLevel::Error), 1) << log.text();
  // Nothing of the batch reached the file: it lands whole or not at all.
  SqliteStore fresh(dir.path());
  EXPECT_EQ(fresh.getInt("before"), 1);
  EXPECT_FALSE(fresh.hasKey("a"));
  EXPECT_FALSE(fresh.hasKey("b"));
}

TEST(SqliteStore, EachCleanStartRefreshesTheBackup) {
  TempDir dir;
  const fs::path backup = dir / "settings.db.backup";
  {
    SqliteStore s(dir.path());
    s.setInt("TotalCoins", 5);
  }
  EXPECT_FALSE(fs::exists(fs::path(backup.string() + ".tmp")));
  { SqliteStore s(dir.path()); }
  // The backup comes from the second opening, which found the values the first store had left.
  ASSERT_TRUE(fs::exists(backup));
  EXPECT_EQ(SqliteStore::checkIntegrity(backup), "ok");
  // The backup opens on its own (no journal files beside it) and holds the values.
  EXPECT_FALSE(fs::exists(fs::path(backup.string() + "-wal")));
  TempDir other;
  // Copied under the store's own file name into an empty folder, so that a store can open it as
  // its main file without touching the original.
  fs::copy_file(backup, other / SqliteStore::kFileName);
  EXPECT_EQ(SqliteStore(other.path()).getInt("TotalCoins"), 5);
}

}  // namespace

namespace {

// A file or a folder that refuses writes even to root: the immutable attribute. Skipped where
// the file system has no such attribute.
TEST(SqliteStore, AReadOnlyFileOrFolderIsReadIntoMemoryForTheSession) {
  for (const bool wholeFolder : {false, true}) {
    SCOPED_TRACE(wholeFolder ? "read-only folder" : "read-only file");
    TempDir dir;
    {
      SqliteStore s(dir.path());
      s.setInt("TotalCoins", 77);
    }
    const fs::path target = wholeFolder ? dir.path() : dir / SqliteStore::kFileName;
    const std::string lock = "chattr +i '" + target.string() + "' 2>/dev/null";
    // Setting the attribute takes suitable rights and a file system that supports it; a failure
    // skips the rest of the test, before there is anything to unlock.
    if (std::system(lock.c_str()) != 0) GTEST_SKIP() << "no immutable attribute here";
    // Destruction runs in reverse order: the store closes first, then the attribute is cleared,
    // then the temporary folder is deleted. Declared before the folder, this would run too late
    // and the deletion would be refused.
    struct Unlock {
      std::string cmd;
      ~Unlock() { (void)std::system(cmd.c_str()); }
    } unlock{"chattr -i '" + target.string() + "'"};

    LogCapture log;
    SqliteStore s(dir.path());
    EXPECT_TRUE(s.inMemoryOnly());
    EXPECT_FALSE(s.problem().empty());
    EXPECT_EQ(s.getInt("TotalCoins"), 77);  // the player's progress still shows
    EXPECT_EQ(log.countAtLeast(LogLevel::Error), 1) << log.text();
    // The new value is kept for the session in memory, since the file cannot take it.
    s.setInt("TotalCoins", 78);
    EXPECT_EQ(s.getInt("TotalCoins"), 78);
  }
}

}  // namespace

// -------------------------------------------------------------------------------------------
// A store that is missing, empty, foreign or holds values of an unknown form
// -------------------------------------------------------------------------------------------
namespace {

// Runs SQL directly on a file, past the store and its bookkeeping. sqlite3_open creates a file
// that is absent, which is how the foreign databases below come about. sqlite3_free accepts the
// null left by a successful call.
void sql(const fs::path& file, const char* statements) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  EXPECT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, &err), SQLITE_OK) << err;
  sqlite3_free(err);
  sqlite3_close(db);
}

// Takes the -wal and -shm companions along, so nothing of the old database stays beside a new file
// of the same name. Removing a file that is absent is no error, and the backup is left alone.
void removeStore(const fs::path& dir) {
  for (const char* part : {"", "-wal", "-shm"})
    fs::remove(dir / (std::string("settings.db") + part));
}

TEST(SqliteStore, AnExpectedStoreThatIsMissingEmptyOrForeignComesBackFromTheBackup) {
  using engine::StoreStart;
  struct Case {
    const char* name;
    void (*damage)(const fs::path& dir);
    bool withBackup;
    StoreStart start;
    int coins;        // read after opening
    bool movedAside;  // the file found is kept beside the store
  };
  auto missing = [](const fs::path& d) { removeStore(d); };
  auto empty = [](const fs::path& d) {
    removeStore(d);
    dhtest::writeFile(d / "settings.db", "");
  };
  auto foreign = [](const fs::path& d) {
    removeStore(d);
    sql(d / "settings.db",
        "CREATE TABLE notes(id INTEGER, text TEXT); INSERT INTO notes VALUES(1,'x')");
  };
  auto otherColumns = [](const fs::path& d) {
    removeStore(d);
    sql(d / "settings.db", "CREATE TABLE kv(k TEXT, v TEXT)");
  };
  auto wrongTypes = [](const fs::path& d) {
    // The file stays a sound database, since SQLite lets the column take text; just the form of
    // one value is wrong. An integrity check of the file would not reveal it.
    sql(d / "settings.db", "UPDATE kv SET value = 'lots' WHERE key = 'TotalCoins'");
  };
  // Coins tell the source: 100 comes from the backup and 0 means there was nothing to read, while
  // 200 would be the file as it was before the damage. An empty file without a backup counts as a
  // first run, and nothing is kept aside. For a value of the wrong type the store does not move
  // its file either.
  const Case cases[] = {
      {"missing", missing, true, StoreStart::Restored, 100, false},
      {"missing, no backup (a first run)", missing, false, StoreStart::Created, 0, false},
      {"empty", empty, true, StoreStart::Restored, 100, true},
      {"empty, no backup", empty, false, StoreStart::Created, 0, false},
      {"foreign schema", foreign, true, StoreStart::Restored, 100, true},
      {"foreign schema, no backup", foreign, false, StoreStart::Reset, 0, true},
      {"kv table of other columns", otherColumns, true, StoreStart::Restored, 100, true},
      {"value of the wrong type", wrongTypes, true, StoreStart::Restored, 100, false},
      {"value of the wrong type, no backup", wrongTypes, false, StoreStart::Reset, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    prepareStoreWithBackup(dir);
    const fs::path backup = dir / "settings.db.backup";
    // The backup goes before the store is opened, so the opening has to decide without it.
    if (!c.withBackup) fs::remove(backup);
    c.damage(dir.path());

    LogCapture log;
    {
      SqliteStore s(dir.path());
      EXPECT_FALSE(s.inMemoryOnly()) << s.problem();
      EXPECT_EQ(s.start(), c.start) << log.text();
      EXPECT_EQ(s.getInt("TotalCoins"), c.coins);
      EXPECT_EQ(!s.movedAside().empty(), c.movedAside) << log.text();
      if (c.movedAside) {
        EXPECT_TRUE(fs::exists(s.movedAside()));
      }
      if (c.start == StoreStart::Restored || c.start == StoreStart::Reset) {
        EXPECT_GE(log.countAtLeast(LogLevel::Warning), 1);
      }
      if (c.start == StoreStart::Created) {
        // A first run is no fault, so it must not even log a warning.
        EXPECT_EQ(log.countAtLeast(LogLevel::Warning), 0) << log.text();
      }
    }
    // Whatever happened, the backup still holds the coins it held (or holds the same again).
    if (c.withBackup) {
      TempDir other;
      fs::copy_file(backup, other / "settings.db");
      EXPECT_EQ(SqliteStore(other.path()).getInt("TotalCoins"), 100);
    }
    // The next start is clean.
    SqliteStore again(dir.path());
    // The previous store has closed by now. Opened, with the same coins, means the recovery was
    // written to the file and is not repeated.
    EXPECT_EQ(again.start(), StoreStart::Opened);
    EXPECT_EQ(again.getInt("TotalCoins"), c.coins);
  }
}

TEST(SqliteStore, ABackupIsReplacedByAStoreHoldingLessOnlyWhenKeysWereDeleted) {
  TempDir dir;
  const fs::path backup = dir / "settings.db.backup";
  // Reads a copy, because opening a store on the backup's own folder would run the very refresh
  // under test. The fallback -1 tells an absent key from a stored 0.
  auto backupCoins = [&] {
    TempDir other;
    fs::copy_file(backup, other / "settings.db");
    return SqliteStore(other.path()).getInt("TotalCoins", -1);
  };
  {
    SqliteStore s(dir.path());
    s.setInt("TotalCoins", 100);
  }
  { SqliteStore s(dir.path()); }  // backs up {TotalCoins: 100}
  ASSERT_EQ(backupCoins(), 100);

  // Lost without a deletion (a row taken out behind the store's back): the backup is kept.
  sql(dir / "settings.db", "DELETE FROM kv WHERE key = 'TotalCoins'");
  {
    LogCapture log;
    SqliteStore s(dir.path());
    EXPECT_TRUE(log.contains("kept the backup")) << log.text();
    // Checked while the store is still open: its start has already had the chance to replace the
    // backup.
    EXPECT_EQ(backupCoins(), 100);
    // A deletion by the game itself, rolled back with its batch, is no reason either.
    EXPECT_THROW(s.batch([&] {
      s.setInt("other", 1);
      // This deletion is undone with the batch, so it must leave no sign that would let the next
      // start accept the smaller store.
      s.deleteKey("other");
      throw std::runtime_error("undo");
    }),
                 std::runtime_error);
  }
  { SqliteStore s(dir.path()); }
  EXPECT_EQ(backupCoins(), 100);

  // A deletion by the game: the next start refreshes the backup and says why.
  {
    SqliteStore s(dir.path());
    s.setInt("TotalCoins", 5);
    // Leaves the store empty by a committed deletion, which is what permits the next start to
    // overwrite the backup with less.
    s.deleteAll();
  }
  {
    LogCapture log;
    SqliteStore s(dir.path());
    EXPECT_TRUE(log.contains("deleted since")) << log.text();
  }
  // -1 shows that the key is gone from the backup too, so it was replaced by the emptied store.
  EXPECT_EQ(backupCoins(), -1);
  // The mark went with that refresh: a later loss keeps the backup again.
  {
    SqliteStore s(dir.path());
    s.setInt("TotalCoins", 7);
  }
  { SqliteStore s(dir.path()); }
  sql(dir / "settings.db", "DELETE FROM kv");
  { SqliteStore s(dir.path()); }
  // The start after 7 was set backed it up. The row was then removed by plain SQL, which the store
  // does not count as a deletion, so the 7 has to survive; -1 would mean the earlier mark was
  // still in force.
  EXPECT_EQ(backupCoins(), 7);
}

TEST(SqliteStore, ADamagedBackupIsKeptAsFoundWhenTheLogSaysSo) {
  TempDir dir;
  prepareStoreWithBackup(dir);
  const fs::path backup = dir / "settings.db.backup";
  dhtest::writeFile(backup, "garbage, not SQLite");
  std::string bytes = dhtest::readFile(dir / "settings.db");
  kDamages[0].apply(bytes);
  dhtest::writeFile(dir / "settings.db", bytes);
  LogCapture log;
  SqliteStore s(dir.path());
  EXPECT_EQ(s.start(), engine::StoreStart::Reset);
  bool kept = false;
  // The kept file's name goes on after a known prefix, so the folder is searched for the prefix
  // together with the original content.
  for (const auto& e : fs::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (name.rfind("settings.db.backup.damaged-", 0) == 0 &&
        dhtest::readFile(e.path()) == "garbage, not SQLite")
      kept = true;
  }
  EXPECT_TRUE(kept) << log.text();
  EXPECT_TRUE(log.contains("kept it as")) << log.text();
}

TEST(SqliteStore, AFailedBackupLeavesNoFilesOfItsCopyBehind) {
  TempDir dir;
  {
    SqliteStore s(dir.path());
    // 40 values of 300 characters make 12,000 bytes. SQLite keeps its schema on the first page, so
    // a limit of three pages leaves 8,192 bytes for them.
    for (int i = 0; i < 40; ++i) s.setString("gun" + std::to_string(i), std::string(300, 'g'));
  }
  for (const bool fullDisk : {true, false}) {
    SCOPED_TRACE(fullDisk ? "the disk fills up during the copy" : "the copy cannot take its place");
    if (!fullDisk) {
      // A folder is in the way of the copy's rename.
      fs::remove(dir / "settings.db.backup");
      // A folder that is not empty cannot be replaced by renaming a file onto it. Whatever lies
      // under the backup's name has to be removed first, or the folder could not be created there.
      fs::create_directories(dir / "settings.db.backup" / "in-the-way");
    }
    LogCapture log;
    StoreOptions options;
    // The limit applies to the first pass alone; in the second the folder is the obstacle.
    options.maxPages = fullDisk ? 3 : 0;
    { SqliteStore s(dir.path(), options); }
    EXPECT_TRUE(log.contains("could not refresh the backup")) << log.text();
    // Searching for the common part of the name also catches journal files that belong to the
    // temporary copy.
    for (const auto& e : fs::directory_iterator(dir.path()))
      EXPECT_EQ(e.path().filename().string().find("settings.db.backup.tmp"), std::string::npos)
          << e.path();
  }
}

}  // namespace
