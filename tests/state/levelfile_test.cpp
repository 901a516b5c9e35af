// The level file on disk: replacement with a backup, recovery from unreadable files, and saves
// killed at random moments.
#include "state/LevelFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>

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
  };
  const Case cases[] = {
      {"good file", good, older, levels({true, true}), LevelFile::Source::File, 0},
      {"torn file, good backup", torn, older, levels({true, false}), LevelFile::Source::Backup, 1},
      {"empty file, good backup", Bytes{}, older, levels({true, false}), LevelFile::Source::Backup,
       1},
      {"no file, good backup", std::nullopt, older, levels({true, false}),
       LevelFile::Source::Backup, 0},
      {"torn file, torn backup", torn, torn, std::nullopt, LevelFile::Source::None, 2},
      {"torn file, no backup", torn, std::nullopt, std::nullopt, LevelFile::Source::None, 1},
  };
  for (const Case& c : cases) {
    TempDir dir;
    LevelFile file(dir.path);
    if (c.file) writeBytes(file.path(), *c.file);
    if (c.backup) writeBytes(file.backupPath(), *c.backup);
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

TEST(LevelFile, AnUnwritableFolderIsAnErrorNotACrash) {
  TempDir dir;
  writeBytes(dir.path / "plain", {1});
  LevelFile file(dir.path / "plain" / "sub");  // a folder cannot be made under a file
  engine::LogCapture log;
  EXPECT_FALSE(file.save(levels({true})));
  EXPECT_TRUE(log.contains("cannot create the folder")) << log.text();
  EXPECT_FALSE(file.load().data);
}

// The list a save of length n writes: every save's content differs from its neighbours', so a
// file mixed from two saves would show.
LevelData pattern(int n) {
  std::vector<bool> unlock(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) unlock[size_t(i)] = (i * 7 + n) % 3 == 0;
  return levels(std::move(unlock), n % 2 == 0);
}

[[noreturn]] void saveForever(const LevelFile& file, int from, int ackFd) {
  for (int n = from;; ++n) {
    if (!file.save(pattern(n))) _exit(3);
    if (write(ackFd, &n, sizeof n) != sizeof n) _exit(4);
  }
}

// A child saves ever longer lists and acknowledges each save through a pipe; it is killed at a
// random moment. After each kill the file must decode and hold the last acknowledged save or the
// one after it.
TEST(LevelFile, SavesKilledAtRandomMomentsLoseNothingAcknowledged) {
  TempDir dir;
  LevelFile file(dir.path);
  engine::log::setStderrEnabled(false);
  std::mt19937 rng(20261223);
  std::uniform_int_distribution<int> delayUs(0, 6000);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(12);
  int acknowledged = 0, rounds = 0, midSave = 0;
  while (rounds < 400 && std::chrono::steady_clock::now() < deadline) {
    ++rounds;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int from = acknowledged + 1;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      saveForever(file, from, fds[1]);
    }
    close(fds[1]);
    usleep(useconds_t(delayUs(rng)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself: " << status;
    int n = 0;
    while (read(fds[0], &n, sizeof n) == sizeof n) acknowledged = n;
    close(fds[0]);

    auto loaded = file.load();
    ASSERT_FALSE(loaded.problem) << "round " << rounds;
    if (acknowledged == 0 && !loaded.data) continue;
    ASSERT_TRUE(loaded.data) << "round " << rounds;
    const int length = int(loaded.data->unlock->size());
    ASSERT_GE(length, acknowledged) << "round " << rounds << ": an acknowledged save was lost";
    ASSERT_LE(length, acknowledged + 1) << "round " << rounds;
    ASSERT_EQ(*loaded.data, pattern(length)) << "round " << rounds;
    if (length == acknowledged + 1) {
      ++midSave;  // killed after the rename, before the acknowledgement
      acknowledged = length;
    }
  }
  engine::log::setStderrEnabled(true);
  EXPECT_GE(rounds, 50);
  EXPECT_GT(acknowledged, rounds / 2) << "the children saved too little to test anything";
  RecordProperty("rounds", rounds);
  RecordProperty("saves", acknowledged);
  RecordProperty("killedBetweenRenameAndAck", midSave);
}

}  // namespace
