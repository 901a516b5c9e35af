// The level file on disk: replacement with a backup and recovery from unreadable files. Saves
// killed at random moments are in crash_test.cpp, together with the store's writes.
#include "state/LevelFile.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "engine/core/log.h"
#include "state/Nrbf.h"

namespace {

namespace fs = std::filesystem;
using state::LevelData;
using state::LevelFile;
using Bytes = std::vector<uint8_t>;

struct TempDir {
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "levelfile-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

Bytes readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
void writeBytes(const fs::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

LevelData levels(std::vector<bool> unlock, bool first = false) {
  LevelData d;
  d.unlock = std::move(unlock);
  d.isGameStartedFirstTime = first;
  return d;
}

TEST(LevelFile, SaveReplacesTheFileAndKeepsThePreviousOneAsBackup) {
  TempDir dir;
  LevelFile file(dir.path / "data");  // the folder is created on the first save
  EXPECT_EQ(file.path(), dir.path / "data" / "dinogame.dat");
  EXPECT_EQ(file.load().source, LevelFile::Source::None);

  const LevelData first = levels({true, false, false});
  const LevelData second = levels({true, true, false});
  ASSERT_TRUE(file.save(first));
  EXPECT_EQ(readBytes(file.path()), state::nrbf::encode(first));
  EXPECT_FALSE(fs::exists(file.backupPath()));
  ASSERT_TRUE(file.save(second));
  EXPECT_EQ(readBytes(file.path()), state::nrbf::encode(second));
  EXPECT_EQ(readBytes(file.backupPath()), state::nrbf::encode(first));
  EXPECT_EQ(std::distance(fs::directory_iterator(file.folder()), {}), 2)
      << "no temporary file left";

  auto loaded = file.load();
  EXPECT_EQ(loaded.source, LevelFile::Source::File);
  EXPECT_EQ(loaded.data, second);
}

TEST(LevelFile, ReadsFilesRewrittenInPlaceOverALongerOne) {
  TempDir dir;
  LevelFile file(dir.path);
  Bytes old = state::nrbf::encode(levels(std::vector<bool>(300, true)));
  const Bytes now = state::nrbf::encode(levels({true, false}));
  std::copy(now.begin(), now.end(), old.begin());
  writeBytes(file.path(), old);
  EXPECT_EQ(file.load().data, levels({true, false}));
}

TEST(LevelFile, UnreadableFilesAreSetAsideAndTheBackupUsed) {
  const Bytes good = state::nrbf::encode(levels({true, true}));
  const Bytes older = state::nrbf::encode(levels({true, false}));
  const Bytes torn(good.begin(), good.begin() + 60);
  struct Case {
    const char* name;
    std::optional<Bytes> file, backup;
    std::optional<LevelData> expected;
    LevelFile::Source source;
    int errors;
    std::optional<Bytes> tmp = std::nullopt;  // a save's temporary file left behind
  };
  const Case cases[] = {
      {"good file", good, older, levels({true, true}), LevelFile::Source::File, 0},
      {"torn file, good backup", torn, older, levels({true, false}), LevelFile::Source::Backup, 1},
      {"empty file, good backup", Bytes{}, older, levels({true, false}), LevelFile::Source::Backup,
       1},
      // No file is a first run: a backup left beside it does not bring stale progress back.
      {"no file, good backup", std::nullopt, older, std::nullopt, LevelFile::Source::None, 0},
      // ... unless a save was cut short after its temporary file was complete.
      {"no file, complete temporary file", std::nullopt, older, levels({true, true}),
       LevelFile::Source::File, 0, good},
      {"no file, torn temporary file", std::nullopt, older, std::nullopt, LevelFile::Source::None,
       0, torn},
      {"torn file, torn backup", torn, torn, std::nullopt, LevelFile::Source::None, 2},
      {"torn file, no backup", torn, std::nullopt, std::nullopt, LevelFile::Source::None, 1},
  };
  for (const Case& c : cases) {
    TempDir dir;
    LevelFile file(dir.path);
    if (c.file) writeBytes(file.path(), *c.file);
    if (c.backup) writeBytes(file.backupPath(), *c.backup);
    fs::path tmp = file.path();
    tmp += ".tmp";
    if (c.tmp) writeBytes(tmp, *c.tmp);
    engine::LogCapture log;
    auto loaded = file.load();
    EXPECT_EQ(loaded.data, c.expected) << c.name;
    EXPECT_EQ(loaded.source, c.source) << c.name;
    EXPECT_EQ(log.countAtLeast(engine::LogLevel::Error), c.errors) << c.name << "\n" << log.text();
    EXPECT_EQ(loaded.problem, c.errors > 0) << c.name;
    // Nothing is deleted: what could not be read is still there under another name.
    if (c.errors > 0) {
      fs::path aside = file.path();
      aside += ".bad";
      EXPECT_EQ(readBytes(aside), *c.file) << c.name;
    }
    // What was loaded is the file from now on (a backup used or a cut-short save finished is
    // put in its place), so the next load gives the same.
    if (c.expected) {
      EXPECT_EQ(readBytes(file.path()), state::nrbf::encode(*c.expected)) << c.name;
      EXPECT_EQ(file.load().source, LevelFile::Source::File) << c.name;
    } else {
      EXPECT_FALSE(fs::exists(file.path())) << c.name;
    }
  }
}

TEST(LevelFile, EachUnreadableFileGetsItsOwnName) {
  TempDir dir;
  LevelFile file(dir.path);
  for (uint8_t i = 1; i <= 3; ++i) {
    writeBytes(file.path(), Bytes{0xee, i});
    EXPECT_FALSE(file.load().data);
  }
  for (const char* suffix : {".bad", ".bad.2", ".bad.3"}) {
    fs::path p = file.path();
    p += suffix;
    EXPECT_TRUE(fs::exists(p)) << suffix;
  }
}

TEST(LevelFile, ABackupThatCannotBeKeptStillLetsTheNewFileIn) {
  TempDir dir;
  LevelFile file(dir.path);
  ASSERT_TRUE(file.save(levels({true, false})));
  // Something is in the way of the backup's name: a folder that is not empty.
  fs::create_directories(file.backupPath() / "in-the-way");
  engine::LogCapture log;
  EXPECT_TRUE(file.save(levels({true, true})));
  EXPECT_TRUE(log.contains("could not keep the previous file")) << log.text();
  EXPECT_EQ(file.load().data, levels({true, true}));
  for (const auto& e : fs::directory_iterator(dir.path))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(LevelFile, AnUnwritableFolderIsAnErrorNotACrash) {
  TempDir dir;
  writeBytes(dir.path / "plain", {1});
  LevelFile file(dir.path / "plain" / "sub");  // a folder cannot be made under a file
  engine::LogCapture log;
  EXPECT_FALSE(file.save(levels({true})));
  EXPECT_TRUE(log.contains("cannot create the folder")) << log.text();
  EXPECT_FALSE(file.load().data);
}

}  // namespace
