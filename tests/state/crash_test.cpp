// Kills a writing child process (state_crash_writer) with SIGKILL at random moments, many
// times over the same data folder, and checks after each kill that every acknowledged write of
// each kind is there: the store's single writes and batches, and the level file's saves. The
// database must pass its integrity check and the level file must decode, both as the kill left
// them, without any repair.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../engine/store/temp_dir.h"
#include "crash_levels.h"
#include "engine/core/log.h"
#include "engine/store/sqlite_store.h"
#include "state/LevelFile.h"
#include "state/Nrbf.h"

extern char** environ;

namespace {

using engine::storage::SqliteStore;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One acknowledgement line, split into words ("single int3 41" -> {"single", "int3", "41"}).
using Ack = std::vector<std::string>;

// What the child acknowledged over all runs so far, per work item.
struct Expectations {
  std::map<std::string, int64_t> singles;  // key -> last acknowledged sequence
  int64_t batch = 0;                       // last acknowledged batch sequence
  int levelFile = 0;                       // length of the last acknowledged level list
  int levelFileSeen = 0;                   // length of the list found after the last kill
  int levelFileInFlight = 0;  // kills that left a finished, unacknowledged save in place
  int levelFileTorn = 0;      // kills that left a save's temporary file behind
};

// Parent-side twin of the child's work items: takes in one acknowledgement, and checks the
// folder after a kill (and may note what it found there). A new kind of durable write adds its
// entry here.
struct Checker {
  const char* name;
  void (*record)(Expectations&, const Ack&);
  void (*check)(const fs::path& dir, Expectations&, int64_t sequenceLimit);
};

void recordSingle(Expectations& e, const Ack& a) {
  e.singles[a.at(1)] = std::stoll(a.at(2));
}
void recordBatch(Expectations& e, const Ack& a) {
  e.batch = std::stoll(a.at(1));
}
void recordLevelFile(Expectations& e, const Ack& a) {
  e.levelFile = std::stoi(a.at(1));
}

// A value is good when it is the acknowledged one or a later write that was not acknowledged
// before the kill.
void checkSingles(const fs::path& dir, Expectations& e, int64_t limit) {
  SqliteStore s(dir);
  for (const auto& [key, acked] : e.singles) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(s.hasKey(key));
    int64_t got = 0;
    if (key.rfind("int", 0) == 0) got = s.getInt(key, -1);
    if (key.rfind("flt", 0) == 0) got = int64_t(s.getFloat(key, -1.0f));
    if (key.rfind("str", 0) == 0) got = std::stoll(s.getString(key, "-1"));
    EXPECT_GE(got, acked);
    EXPECT_LE(got, limit);
  }
}

void checkBatch(const fs::path& dir, Expectations& e, int64_t limit) {
  SqliteStore s(dir);
  if (e.batch == 0 && !s.hasKey("batchtag")) return;
  const int64_t tag = std::stoll(s.getString("batchtag", "-1"));
  EXPECT_GE(tag, e.batch);
  EXPECT_LE(tag, limit);
  for (int j = 0; j < 5; ++j) EXPECT_EQ(s.getInt("batch" + std::to_string(j), -1), tag) << j;
}

// The file holds the last acknowledged list, or the one after it when the kill came between the
// end of a save and its acknowledgement; never an older one, not even older than a list found
// after an earlier kill. It is the file itself that decodes (the backup is for failures that a
// kill cannot cause), and the backup, when there is one, is a whole earlier save.
void checkLevelFile(const fs::path& dir, Expectations& e, int64_t) {
  const state::LevelFile file(dir);
  const state::LevelFile::Loaded loaded = file.load();
  ASSERT_FALSE(loaded.problem) << "an unreadable level file";
  const int floor = std::max(e.levelFile, e.levelFileSeen);
  if (floor == 0 && !loaded.data) return;
  ASSERT_TRUE(loaded.data) << "no level file";
  EXPECT_EQ(loaded.source, state::LevelFile::Source::File);
  ASSERT_TRUE(loaded.data->unlock);
  const int length = int(loaded.data->unlock->size());
  EXPECT_GE(length, floor) << "an acknowledged save was lost";
  EXPECT_LE(length, floor + 1) << "more than the one save in flight";
  EXPECT_EQ(*loaded.data, dhtest::crashLevels(length)) << "a mixed or altered list";
  if (length == floor + 1) ++e.levelFileInFlight;
  e.levelFileSeen = length;
  fs::path tmp = file.path();
  tmp += ".tmp";
  if (fs::exists(tmp)) ++e.levelFileTorn;

  if (!fs::exists(file.backupPath())) return;
  std::ifstream in(file.backupPath(), std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  const state::nrbf::DecodeResult backup = state::nrbf::decode(bytes);
  ASSERT_TRUE(backup) << "backup: " << backup.error;
  ASSERT_TRUE(backup.data->unlock);
  const int backupLength = int(backup.data->unlock->size());
  EXPECT_LE(backupLength, length);
  EXPECT_EQ(*backup.data, dhtest::crashLevels(backupLength)) << "backup";
}

const Checker kCheckers[] = {
    {"single", recordSingle, checkSingles},
    {"batch", recordBatch, checkBatch},
    {"levelfile", recordLevelFile, checkLevelFile},
};

struct Child {
  pid_t pid = -1;
  int out = -1;  // read end of its standard output
};

Child spawnWriter(const fs::path& dir, int64_t firstSequence, uint64_t seed) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  std::string path = DH_CRASH_WRITER, d = dir.string(), first = std::to_string(firstSequence),
              s = std::to_string(seed);
  char* argv[] = {path.data(), d.data(), first.data(), s.data(), nullptr};
  Child c;
  if (posix_spawn(&c.pid, path.c_str(), &actions, nullptr, argv, environ) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  c.out = fds[0];
  return c;
}

// Reads what the child writes, kills it `delay` after it started (or after it said "ready",
// when `afterReady`), and reads the rest. Only complete lines count: a line cut short by the
// kill was never acknowledged.
std::vector<Ack> runUntilKilled(Child& c, Clock::duration delay, bool afterReady, int& exitSignal) {
  std::string text;
  char buf[4096];
  bool killed = false;
  // Waiting for "ready" is bounded too, so a writer that hangs at start-up fails the test.
  Clock::time_point deadline = Clock::now() + (afterReady ? std::chrono::seconds(10) : delay);
  for (;;) {
    if (afterReady && text.find("ready\n") != std::string::npos) {
      deadline = Clock::now() + delay;
      afterReady = false;
    }
    int timeout = -1;
    if (!killed) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        kill(c.pid, SIGKILL);
        killed = true;
      } else {
        timeout = int(left.count());
      }
    }
    pollfd p{c.out, POLLIN, 0};
    int r = poll(&p, 1, killed ? -1 : timeout);
    if (r < 0) break;
    if (r == 0) continue;
    ssize_t n = read(c.out, buf, sizeof buf);
    if (n <= 0) break;  // the child is gone (killed, or stopped early)
    text.append(buf, size_t(n));
  }
  close(c.out);
  int status = 0;
  waitpid(c.pid, &status, 0);
  exitSignal = WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);

  std::vector<Ack> acks;
  std::istringstream in(text.substr(0, text.rfind('\n') + 1));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    Ack a;
    for (std::string w; words >> w;) a.push_back(w);
    if (!a.empty()) acks.push_back(a);
  }
  return acks;
}

TEST(StateCrash, EveryAcknowledgedStoreWriteAndLevelSaveSurvivesAKillAtARandomMoment) {
  dhtest::TempDir dir;
  std::mt19937_64 rng(std::random_device{}());
  const uint64_t seed = rng();
  SCOPED_TRACE("seed " + std::to_string(seed));
  rng.seed(seed);

  Expectations expected;
  const auto start = Clock::now();
  int runs = 0, acknowledged = 0, killedWhileWriting = 0;
  std::map<std::string, int> acknowledgedOf;  // per work item
  // Bounded in runs and in time; the kill lands anywhere from start-up (integrity check,
  // backup, reading the level file) to well into the write loop. A slow machine (two cores
  // under a sanitizer) goes on past the usual 8 s until the run has seen enough, up to 60 s.
  auto enough = [&] {
    if (runs < 20 || killedWhileWriting < runs / 2 || acknowledged < 100) return false;
    for (const auto& k : kCheckers)
      if (acknowledgedOf[k.name] < 20) return false;
    return true;
  };
  while ((runs < 100 && Clock::now() - start < std::chrono::seconds(8)) ||
         (!enough() && Clock::now() - start < std::chrono::seconds(60))) {
    const int64_t first = int64_t(runs) * 100'000;
    Child c = spawnWriter(dir.path(), first, rng());
    ASSERT_GT(c.pid, 0);
    const auto delay =
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 100'000)(rng));
    // One run in four is killed while it may still be opening (check, backup, restore).
    const bool afterReady = rng() % 4 != 0;
    int signal = 0;
    std::vector<Ack> acks = runUntilKilled(c, delay, afterReady, signal);
    ++runs;
    ASSERT_EQ(signal, SIGKILL) << "the writer stopped by itself";

    int writes = 0;
    for (const Ack& a : acks) {
      if (a[0] == "ready") continue;
      bool known = false;
      for (const auto& k : kCheckers)
        if (a[0] == k.name) {
          k.record(expected, a);
          ++acknowledgedOf[k.name];
          known = true;
        }
      ASSERT_TRUE(known) << a[0];
      ++writes;
    }
    acknowledged += writes;
    if (writes > 0) ++killedWhileWriting;

    // The file passes SQLite's check as the kill left it, and opens without any repair.
    const fs::path file = dir / SqliteStore::kFileName;
    if (fs::exists(file)) {
      ASSERT_EQ(SqliteStore::checkIntegrity(file), "ok") << "run " << runs;
    }
    // The one repair a kill may call for: the very first save killed between its flushed
    // temporary file and the rename leaves no file yet, and the next load finishes that save.
    const bool noSaveYet = std::max(expected.levelFile, expected.levelFileSeen) == 0;
    engine::LogCapture log;
    for (const auto& k : kCheckers) {
      SCOPED_TRACE(std::string(k.name) + ", run " + std::to_string(runs));
      k.check(dir.path(), expected, first + 100'000);
    }
    const int finishedFirstSave =
        noSaveYet ? log.count("Level file: finished a save that was cut short") : 0;
    ASSERT_EQ(log.countAtLeast(engine::LogLevel::Warning), finishedFirstSave) << log.text();
    if (HasFatalFailure() || HasNonfatalFailure()) return;
  }
  // The test saw real work: most runs were killed in the middle of writing.
  EXPECT_GE(runs, 20);
  EXPECT_GE(killedWhileWriting, runs / 2);
  EXPECT_GE(acknowledged, 100);
  for (const auto& k : kCheckers) EXPECT_GE(acknowledgedOf[k.name], 20) << k.name;
  // Nothing was ever set aside as damaged (the database's or the level file's way of keeping a
  // file it could not use).
  for (const auto& f : fs::directory_iterator(dir.path())) {
    EXPECT_EQ(f.path().string().find(".damaged-"), std::string::npos) << f.path();
    EXPECT_EQ(f.path().string().find(".bad"), std::string::npos) << f.path();
  }
  std::cout << "[ crash    ] " << runs << " kills, " << acknowledged << " acknowledged writes ("
            << acknowledgedOf["single"] << " single, " << acknowledgedOf["batch"] << " batches, "
            << acknowledgedOf["levelfile"] << " level saves), " << killedWhileWriting
            << " kills while writing, " << expected.levelFileInFlight
            << " between a level save and its acknowledgement, " << expected.levelFileTorn
            << " during a level save\n";
}

}  // namespace
