// LevelManager's file operations: the level-unlock file's bytes and the log after the first
// visit, completions, unlocks and damaged or unusual files; and the progress outliving the
// level screen.
#include "frontend/LevelManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "engine/core/log.h"
#include "state/Nrbf.h"

namespace {

namespace fs = std::filesystem;
using Game::LevelManager;
using Game::LevelProgress;
using state::LevelData;
using Bytes = std::vector<uint8_t>;

// Builds the expected unlock lists with the first `open` levels open, so openUpTo(3, 5) gives 1 1
// 1 0 0. An `open` larger than `total` is cut to the list's length and never writes past it.
std::vector<bool> openUpTo(int open, int total) {
  std::vector<bool> v(static_cast<size_t>(total), false);
  for (int i = 0; i < open && i < total; ++i) v[size_t(i)] = true;
  return v;
}

// Leaves stars at the LevelData default. The first-run flag defaults to false because that is what
// the file holds once a first visit has saved it.
LevelData record(std::vector<bool> unlock, bool first = false) {
  LevelData d;
  d.unlock = std::move(unlock);
  d.isGameStartedFirstTime = first;
  return d;
}

// GoogleTest builds a new fixture for each test, so the engine, its store and the log start
// afresh. The progress behind LevelProgress::shared() lives outside the fixture, and so it has to
// be forgotten by hand.
class LevelManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "levelmanager-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs the string's own writable
    // buffer. Each test gets its own folder and cannot see another test's level file.
    dir = mkdtemp(pattern.data());
    engine.app().setPersistentDataPath(dir);
    LevelProgress::shared().forget();
  }
  void TearDown() override {
    LevelProgress::shared().forget();
    // The error_code overload reports a failed removal without throwing out of the teardown.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // A level screen with `levels` rows, as a scene would build it (rows in place before creation).
  LevelManager* screen(int levels) {
    // The batch holds back the component's creation until endBatch, so the rows must be resized
    // inside it. Setup takes the number of levels from those rows.
    engine.beginBatch();
    auto* lm = engine::createObject("LevelManager")->addComponent<LevelManager>();
    lm->level.resize(size_t(levels));
    engine.endBatch();
    return lm;
  }

  fs::path file() const { return dir / "dinogame.dat"; }
  // A missing file reads as an empty vector, which differs from any encoded record.
  Bytes fileBytes() const {
    std::ifstream in(file(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  void writeFile(const Bytes& b, const fs::path& p) const {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  void writeFile(const LevelData& d) const { writeFile(state::nrbf::encode(d), file()); }
  // Every save puts a new file in place, so its inode tells whether a save happened.
  ino_t inode() const {
    // A missing file gives 0, so going from no file to a saved one also shows as a change.
    struct stat st {};
    return ::stat(file().c_str(), &st) == 0 ? st.st_ino : 0;
  }
  // Matches a whole line, for short texts such as "10" that could also turn up inside a longer
  // message.
  bool hasLine(std::string_view text) const {
    for (const auto& l : log.lines())
      if (l.text == text) return true;
    return false;
  }

  engine::Engine engine;
  engine::LogCapture log;
  fs::path dir;
};

TEST_F(LevelManagerTest, FirstVisitCreatesTheFileAndTheSecondReadsItBack) {
  LevelManager* lm = screen(10);
  const Bytes expected = state::nrbf::encode(record(openUpTo(1, 10)));
  EXPECT_EQ(fileBytes(), expected);
  // The expected bytes come from the encoder itself, so the comparison above would not notice if
  // the encoder's output changed length. This fixed sum does.
  EXPECT_EQ(expected.size(), 123 + 1 + state::nrbf::kLibraryName.size() + 10);
  EXPECT_EQ(lm->unlock, openUpTo(1, 10));
  EXPECT_FALSE(lm->IsGameStartedFirstTime);
  EXPECT_EQ(lm->totalLevel, 10);
  EXPECT_EQ(LevelManager::curLevel, 1);
  EXPECT_EQ(LevelManager::ins.screen(), lm);
  EXPECT_EQ(log.countAtLeast(engine::LogLevel::Warning), 0) << log.text();

  const ino_t before = inode();
  LevelManager* again = screen(10);
  EXPECT_EQ(inode(), before) << "the second visit rewrote the file";
  EXPECT_EQ(fileBytes(), expected);
  EXPECT_EQ(again->unlock, openUpTo(1, 10));
  EXPECT_EQ(again->data, record(openUpTo(1, 10)));
  // The first screen was not destroyed here, so this checks that the newest screen takes over the
  // handle.
  EXPECT_EQ(LevelManager::ins.screen(), again);
}

TEST_F(LevelManagerTest, OpeningLevels) {
  enum class Op { Completed, CompletedTwice, UnlockLevelTwice };
  // LevelComplete counts levels from 1 while the list is indexed from 0, so the number of the
  // level just won is also the index of the next one: winning level 3 opens unlock[3], which is
  // level 4. With ten levels, 10 is past the last index. That is silent when the last level is
  // open, as after a normal win, and logs a warning when it is still locked.
  struct Case {
    const char* name;
    std::vector<bool> inFile;
    int levelComplete;
    Op op;
    std::vector<bool> expected;
    int expectedLevelComplete;
    int events;  // lines "Event: LevelCompleted:<levelComplete>"
    // Whether the operation replaced the file. A replay saves even though no flag changes, so
    // equal bytes alone would not show it.
    bool saved;
    int warnings;
  };
  const Case cases[] = {
      {"winning level 3 opens level 4", openUpTo(3, 10), 3, Op::Completed, openUpTo(4, 10), 3, 1,
       true, 0},
      {"winning the last level changes nothing", openUpTo(10, 10), 10, Op::Completed,
       openUpTo(10, 10), 10, 0, false, 0},
      {"replay with the next level open", openUpTo(5, 10), 3, Op::Completed, openUpTo(5, 10), 3, 1,
       true, 0},
      {"completion reported twice", openUpTo(3, 10), 3, Op::CompletedTwice, openUpTo(4, 10), 3, 2,
       true, 0},
      {"UnlockLevel twice after starting level 3", openUpTo(3, 10), 3, Op::UnlockLevelTwice,
       openUpTo(5, 10), 5, 0, true, 0},
      {"a shorter list gains locked levels", openUpTo(3, 5), 3, Op::Completed, openUpTo(4, 10), 3,
       1, true, 0},
      {"LevelComplete past the list", openUpTo(3, 10), 10, Op::Completed, openUpTo(3, 10), 10, 0,
       false, 1},
      {"LevelComplete negative", openUpTo(3, 10), -1, Op::UnlockLevelTwice, openUpTo(3, 10), -1, 0,
       false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the list left in memory by the previous case would be used in place of the file
    // written below.
    LevelProgress::shared().forget();
    writeFile(record(c.inFile));
    engine.store().setInt("LevelComplete", c.levelComplete);
    LevelManager* lm = screen(10);
    // Taken after the screen is set up, as is the cleared log, so that only the operation's own
    // save and messages are counted.
    const ino_t before = inode();
    log.clear();

    switch (c.op) {
      case Op::Completed:
        lm->Completed();
        break;
      case Op::CompletedTwice:
        lm->Completed();
        // The second report goes through the static handle and must act on the same list.
        // Completed leaves LevelComplete at 3, so both calls open level 4 and neither reaches
        // level 5.
        LevelManager::ins->Completed();
        break;
      case Op::UnlockLevelTwice:
        // Unlike Completed, UnlockLevel moves LevelComplete on by one. Starting from 3, the first
        // call opens level 4 and stores 4, the second opens level 5 and stores 5. With -1 each
        // call only warns and nothing moves.
        lm->UnlockLevel();
        lm->UnlockLevel();
        break;
    }

    EXPECT_EQ(lm->unlock, c.expected);
    EXPECT_EQ(engine.store().getInt("LevelComplete"), c.expectedLevelComplete);
    EXPECT_EQ(log.count("Event: LevelCompleted:" + std::to_string(c.levelComplete)), c.events)
        << log.text();
    // Equal to the count above, so no other kind of event was logged.
    EXPECT_EQ(log.count("Event:"), c.events) << log.text();
    EXPECT_EQ(inode() != before, c.saved);
    EXPECT_EQ(log.countAtLeast(engine::LogLevel::Warning), c.warnings) << log.text();
    // When nothing was saved, the file must still hold exactly what the case wrote.
    EXPECT_EQ(fileBytes(), state::nrbf::encode(record(c.saved ? c.expected : c.inFile)));
    if (c.op == Op::UnlockLevelTwice && c.saved) {
      EXPECT_TRUE(hasLine("10")) << log.text();
      // The logged number is the value before it is moved on, so going from 3 to 5 logs 3 and then
      // 4.
      EXPECT_TRUE(hasLine("Level completed: 3")) << log.text();
      EXPECT_TRUE(hasLine("Level completed: 4")) << log.text();
    }
  }
}

TEST_F(LevelManagerTest, AFileRewrittenInPlaceOverALongerOneLoads) {
  // Lays a 10-level record over the start of a 300-level one, so the file goes on past the end of
  // the valid record. Loading has to stop at that end and ignore the leftover bytes.
  Bytes bytes = state::nrbf::encode(record(openUpTo(300, 300)));
  const Bytes current = state::nrbf::encode(record(openUpTo(3, 10)));
  std::copy(current.begin(), current.end(), bytes.begin());
  writeFile(bytes, file());
  engine.store().setInt("LevelComplete", 3);
  LevelManager* lm = screen(10);
  EXPECT_EQ(lm->unlock, openUpTo(3, 10));
  lm->Completed();
  EXPECT_EQ(fileBytes(), state::nrbf::encode(record(openUpTo(4, 10))))
      << "the new file has no old tail";
}

TEST_F(LevelManagerTest, StarsAreReadAndWrittenBackAsNull) {
  LevelData withStars = record(openUpTo(3, 10));
  withStars.stars = std::vector<int32_t>{3, 2, 1};
  writeFile(withStars);
  LevelManager* lm = screen(10);
  EXPECT_EQ(lm->data.stars, withStars.stars);
  lm->SaveFile();
  // Saving clears the stars in memory as well as in the file, so the two agree afterwards.
  EXPECT_EQ(lm->data.stars, std::nullopt);
  auto decoded = state::nrbf::decode(fileBytes());
  ASSERT_TRUE(decoded) << decoded.error;
  EXPECT_EQ(decoded.data->stars, std::nullopt);
  EXPECT_EQ(fileBytes(), state::nrbf::encode(record(openUpTo(3, 10))));
}

TEST_F(LevelManagerTest, DamagedFilesAreKeptAsideAndTheBestListUsed) {
  // Losing its last four bytes makes the record undecodable. The torn file has six levels open,
  // the backup five and the first-run list one, so the resulting list shows which source was used.
  const Bytes torn = [] {
    Bytes b = state::nrbf::encode(record(openUpTo(6, 10)));
    b.resize(b.size() - 4);
    return b;
  }();
  fs::path bak = file();
  // The += operator appends to the file name itself, giving dinogame.dat.bak, where / would add a
  // path component.
  bak += ".bak";
  fs::path aside = file();
  aside += ".bad";

  // With a backup: its list is used.
  writeFile(torn, file());
  writeFile(state::nrbf::encode(record(openUpTo(5, 10))), bak);
  EXPECT_EQ(screen(10)->unlock, openUpTo(5, 10));
  EXPECT_EQ(log.countAtLeast(engine::LogLevel::Error), 1) << log.text();
  EXPECT_TRUE(fs::exists(aside));

  // Without one: the first-run list, and a new file; the damaged file stays beside it.
  LevelProgress::shared().forget();
  fs::remove(bak);
  // Removed so that the copy checked at the end can only come from the second load.
  fs::remove(aside);
  writeFile(torn, file());
  log.clear();
  EXPECT_EQ(screen(10)->unlock, openUpTo(1, 10));
  EXPECT_EQ(log.countAtLeast(engine::LogLevel::Error), 1) << log.text();
  EXPECT_EQ(fileBytes(), state::nrbf::encode(record(openUpTo(1, 10))));
  std::ifstream in(aside, std::ios::binary);
  // The set-aside copy must match the damaged file byte for byte, even though a new file was saved
  // under the original name.
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), torn);
}

TEST_F(LevelManagerTest, ARecordWithoutOpenLevelsOpensLevelOne) {
  LevelData none;
  none.isGameStartedFirstTime = false;  // a list written as null
  writeFile(none);
  EXPECT_EQ(screen(4)->unlock, openUpTo(1, 4));
  EXPECT_EQ(log.countAtLeast(engine::LogLevel::Warning), 2) << log.text();
}

TEST_F(LevelManagerTest, AnUnwritableFolderKeepsTheGameGoing) {
  // A regular file stands where a parent folder is needed, so creating the data folder fails
  // whatever rights the test runs with.
  std::ofstream(dir / "plain") << "x";
  engine.app().setPersistentDataPath(dir / "plain" / "data");
  engine.store().setInt("LevelComplete", 1);
  LevelManager* lm = screen(10);
  EXPECT_EQ(lm->unlock, openUpTo(1, 10));
  EXPECT_GE(log.countAtLeast(engine::LogLevel::Error), 1) << log.text();
  lm->Completed();
  // The failed save does not undo the opening: the list in memory moves on and the event is still
  // logged.
  EXPECT_EQ(lm->unlock, openUpTo(2, 10));
  EXPECT_TRUE(log.contains("Event: LevelCompleted:1"));
}

TEST_F(LevelManagerTest, TheProgressOutlivesTheLevelScreen) {
  engine.scenes().registerScene("LevelSelection", [this] { screen(10); });
  // Main has no LevelManager component, so once it is loaded only the shared progress remains.
  engine.scenes().registerScene("Main", [] { engine::createObject("GameManager"); });
  ASSERT_TRUE(engine.loadSceneNow("LevelSelection"));
  ASSERT_NE(LevelManager::ins.screen(), nullptr);
  engine.store().setInt("LevelComplete", 1);
  ASSERT_TRUE(engine.loadSceneNow("Main"));
  EXPECT_EQ(LevelManager::ins.screen(), nullptr);

  // The arrow on `ins` reaches the progress even while screen() is null, so a mission can report
  // its win from another scene.
  LevelManager::ins->Completed();
  EXPECT_EQ(LevelManager::ins->unlock, openUpTo(2, 10));
  EXPECT_EQ(fileBytes(), state::nrbf::encode(record(openUpTo(2, 10))));
  EXPECT_TRUE(log.contains("Event: LevelCompleted:1"));

  // The next visit shows level 2 open.
  ASSERT_TRUE(engine.loadSceneNow("LevelSelection"));
  EXPECT_EQ(LevelManager::ins.screen()->unlock, openUpTo(2, 10));
  EXPECT_EQ(LevelManager::curLevel, 2);
}

TEST_F(LevelManagerTest, AMissionWithoutALevelScreenStillRecordsItsCompletion) {
  writeFile(record(openUpTo(3, 10)));
  engine.store().setInt("LevelComplete", 3);
  // The file already exists here, yet Completed does not load it by itself. The list has to be set
  // up first, by a screen or by EnsureLoaded.
  LevelManager::ins->Completed();  // never set up: nothing is recorded, and it says so
  EXPECT_TRUE(log.contains("never set up"));
  EXPECT_EQ(fileBytes(), state::nrbf::encode(record(openUpTo(3, 10))));

  // Loads the file's list without a screen. The level count is passed in because there are no rows
  // to count.
  LevelManager::ins->EnsureLoaded(10);
  LevelManager::ins->Completed();
  EXPECT_EQ(fileBytes(), state::nrbf::encode(record(openUpTo(4, 10))));
  EXPECT_TRUE(log.contains("Event: LevelCompleted:3"));

  LevelManager::ins->EnsureLoaded(10);  // already set up: keeps the list in memory as it is
  EXPECT_EQ(LevelManager::ins->unlock, openUpTo(4, 10));
}

TEST_F(LevelManagerTest, LevelCompletedByNameOpensTheNextLevelAndReloadsTheScene) {
  engine.scenes().registerScene("LevelSelection", [this] { screen(10); });
  ASSERT_TRUE(engine.loadSceneNow("LevelSelection"));
  engine.store().setInt("LevelComplete", 1);
  const int loads = engine.scenes().loadCount();
  std::string error;
  // Calls the method by its name, with no arguments. Like UnlockLevel it moves LevelComplete on,
  // here from 1 to 2.
  ASSERT_TRUE(LevelManager::ins.screen()->call("LevelCompleted", {}, error)) << error;
  // The scene reload is checked after one frame has run.
  engine.frame(0.02f);
  EXPECT_EQ(engine.scenes().loadCount(), loads + 1);
  EXPECT_EQ(engine.store().getInt("LevelComplete"), 2);
  // The screen is fetched again through the handle because the reload replaced the component that
  // was called.
  EXPECT_EQ(LevelManager::ins.screen()->unlock, openUpTo(2, 10));
}

}  // namespace

namespace {

// The leftmost character is level 1, so "0110000000" has levels 2 and 3 open. Any character other
// than '1' means locked.
std::vector<bool> flags(const std::string& bits) {
  std::vector<bool> v;
  for (char c : bits) v.push_back(c == '1');
  return v;
}

TEST_F(LevelManagerTest, TheScreenCountsOnlyTheTablesLevelsAndLevelOneIsAlwaysOpen) {
  struct Case {
    const char* name;
    std::vector<bool> file;
    int curLevel;
  };
  // Index 11 is level 12, outside the ten rows. It must not count as an open level, so the screen
  // falls back to level 1.
  std::vector<bool> past(12, false);
  past[11] = true;
  // With 300 open flags the current level stops at 10, the number of rows. With 0110, level 1 is
  // opened as well, which leaves levels 1 to 3 open and gives 3.
  const Case cases[] = {
      {"300 levels listed, all open", std::vector<bool>(300, true), 10},
      {"level 1 locked: 0110", flags("0110000000"), 3},
      {"the only open flag past the table", past, 1},
      {"nothing open", flags("0000000000"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LevelProgress::shared().forget();
    writeFile(record(c.file));
    LevelManager* lm = screen(10);
    EXPECT_TRUE(lm->unlock[0]);
    EXPECT_EQ(LevelManager::curLevel, c.curLevel);
    // Paging stays within the table: one press back from the last level shows level 9.
    if (c.curLevel == 10) {
      lm->OnLeftLevelBtn();
      EXPECT_EQ(LevelManager::curLevel, 9);
    }
    // The flags past the table are kept as the file had them.
    EXPECT_EQ(lm->unlock.size(), std::max<size_t>(c.file.size(), 10));
  }
}

TEST_F(LevelManagerTest, ACompletionCutShortBeforeItsFileWriteIsFinishedAtTheNextStart) {
  struct Case {
    const char* name;
    std::vector<bool> file;
    // Index of the level still to be opened, counted from 0: 1 means level 2. The value 99 lies
    // outside the ten levels.
    int pending;
    std::vector<bool> expected;
    bool saved;
  };
  const Case cases[] = {
      {"the level is opened and saved", openUpTo(1, 10), 1, openUpTo(2, 10), true},
      {"the file already holds it", openUpTo(2, 10), 1, openUpTo(2, 10), false},
      {"not a level index: dropped", openUpTo(1, 10), 99, openUpTo(1, 10), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LevelProgress::shared().forget();
    writeFile(record(c.file));
    engine.store().setInt("PendingLevelOpen", c.pending);
    // Taken before the screen is created, because here the save under test happens during its
    // setup.
    const ino_t before = inode();
    LevelManager* lm = screen(10);
    EXPECT_EQ(lm->unlock, c.expected);
    EXPECT_EQ(fileBytes(), state::nrbf::encode(record(c.expected)));
    EXPECT_EQ(inode() != before, c.saved);
    // The key goes away in all three cases, including the dropped index, so a later start does not
    // try again.
    EXPECT_FALSE(engine.store().hasKey("PendingLevelOpen"));
  }
}

TEST_F(LevelManagerTest, CompletedClearsThePendingOpeningOnceTheFileHoldsIt) {
  LevelManager* lm = screen(10);
  engine.store().setInt("LevelComplete", 1);
  // The index that Completed would open: with LevelComplete at 1 that is 1, level 2. It is the
  // same value that PendingLevelOpen holds.
  EXPECT_EQ(LevelManager::ins->CompletionTarget(), 1);
  engine.store().setInt("PendingLevelOpen", 1);
  lm->Completed();
  EXPECT_FALSE(engine.store().hasKey("PendingLevelOpen"));
  EXPECT_EQ(fileBytes(), state::nrbf::encode(record(openUpTo(2, 10))));
  // At the last level nothing is opened, so nothing is pending.
  engine.store().setInt("LevelComplete", 10);
  // Index 10 is past the last one, 9, so -1 reports that there is no level to open.
  EXPECT_EQ(LevelManager::ins->CompletionTarget(), -1);
}

}  // namespace
