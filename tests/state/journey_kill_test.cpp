// The kill test over the real game: the executable plays a scripted journey (consent, buying a
// weapon, winning the first level) in a child process, with a preload library (killat.cpp)
// that counts its durable calls (fsync, fdatasync, rename, link) and kills it with SIGKILL just
// before, or just after, call N. Every call of the journey is a kill point. After each kill the
// game starts again on the same folder (its own loaders finish what was cut short), and the
// stored coins, weapon ownership, completion flag and level file must each be as they were
// before a step of the journey or after it, never in between.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../engine/store/temp_dir.h"
#include "content/frontend_tables.h"
#include "engine/store/sqlite_store.h"
#include "state/GlobalValue.h"
#include "state/LevelFile.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using engine::storage::SqliteStore;

constexpr int kStartCoins = 200;
const content::WeaponRow& kBought = content::kWeapons[1];

// Consent, the weapon screen (buy the second weapon), the level list, the first mission won
// and back to the level list.
constexpr const char* kJourney = R"(
@60    press Canvas/ConsentPanel/Continue
@300   expect "Scene \"Menu\" loaded"
@300   press MainParent/Play
@360   expect "Scene \"InApp\" loaded"
@360   press Canvas/Right
@390   press Canvas/Buy
@420   press Canvas/WinBuy/Window/BuyNow
@480   press Canvas/Play
@540   expect "Scene \"LevelSelection\" loaded"
@570   press Canvas/Levels/1
@780   expect "Scene \"Main\" loaded"
@900   invoke GameManager LevelComplete
@960   invoke GameManager RateNo
@1080  press Canvas/LevelCompleteDialog/Next
@1200  expect "Scene \"LevelSelection\" loaded"
@1210  quit
)";

// The next start: the level screen loads the progress (and finishes what a kill cut short).
constexpr const char* kNextStart = "@20 quit\n";

struct Exit {
  int status = 0;
  std::string err;
  bool killed() const { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }
  bool clean() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

// Runs the game headless on `dir`, small and single-threaded in its drawing (the frames are
// not looked at), with `env` added to the environment.
Exit runGame(const fs::path& dir, const char* scene, const fs::path& script,
             const std::vector<std::string>& env) {
  std::vector<std::string> args{
      DH_GAME,         "--headless", "--scene", scene,     "--data-dir", dir.string(), "--script",
      script.string(), "--seconds",  "120",     "--width", "160",        "--height",   "90"};
  std::vector<std::string> environment{"LP_NUM_THREADS=1", "DH_LOG_QUIET=0"};
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  environment.insert(environment.end(), env.begin(), env.end());
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  const fs::path errFile = dir.string() + ".stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  Exit exit;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
    exit.status = -1;
    exit.err = "cannot start the game";
  } else {
    while (waitpid(pid, &exit.status, 0) < 0 && errno == EINTR) {
    }
    exit.err = dhtest::readFile(errFile);
  }
  posix_spawn_file_actions_destroy(&actions);
  return exit;
}

void copyFolder(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

struct KillPoint {
  int call;
  bool after;
  std::string what;  // the call as traced
  fs::path dir;
  Exit kill, next;
};

// The journey's steps as the stored values show them.
enum class Step { Start, Consented, Bought, Won };
const char* name(Step s) {
  switch (s) {
    case Step::Start:
      return "start";
    case Step::Consented:
      return "consented";
    case Step::Bought:
      return "bought";
    case Step::Won:
      return "won";
  }
  return "?";
}

// Checks the folder after the next start; the step it shows.
Step checkFolder(const fs::path& dir, const std::string& nextLog) {
  for (const char* bad : {"damaged", "restored", "cannot be read", "in memory", "lost"})
    EXPECT_EQ(nextLog.find(bad), std::string::npos) << "the next start logged \"" << bad << "\":\n"
                                                    << nextLog;
  SqliteStore s(dir);
  EXPECT_EQ(s.start(), engine::StoreStart::Opened);
  const bool consent = s.getInt(StoreKeys::kPolicyAgreed) == 1;
  const bool bought = s.getInt(StoreKeys::gun(1)) == 1;
  const bool won = s.getInt(StoreKeys::levelCompleted(0)) == 1;
  // The purchase is one change: coins, both ownership entries and the chosen weapon.
  EXPECT_EQ(s.getInt(kBought.objectName) == 1, bought);
  EXPECT_EQ(s.getInt(StoreKeys::kPlayerIndex) == 1, bought);
  EXPECT_TRUE(consent || !bought);
  EXPECT_TRUE(bought || !won);
  const int coins = s.getInt(StoreKeys::kTotalCoins, -1);
  const int expected = won      ? kStartCoins - kBought.price + content::kLevels[0].reward
                       : bought ? kStartCoins - kBought.price
                                : kStartCoins;
  EXPECT_EQ(coins, expected) << "consent=" << consent << " bought=" << bought << " won=" << won;
  // The level choice is one change too.
  EXPECT_EQ(s.hasKey(StoreKeys::kCurrentLevel), s.hasKey(StoreKeys::kLevelComplete));
  EXPECT_EQ(s.hasKey(StoreKeys::kCurrentLevel), s.hasKey(StoreKeys::kCurrentLevelName));
  EXPECT_FALSE(s.hasKey(StoreKeys::kPendingLevelOpen)) << "a completion left unfinished";

  // The level screen made the file at the latest at the next start; the win opened level 2.
  const state::LevelFile::Loaded file = state::LevelFile(dir).load();
  EXPECT_FALSE(file.problem);
  EXPECT_EQ(file.source, state::LevelFile::Source::File);
  if (file.data && file.data->unlock && file.data->unlock->size() >= 2) {
    const std::vector<bool>& open = *file.data->unlock;
    EXPECT_TRUE(open[0]);
    EXPECT_EQ(open[1], won) << "the level file and the completion flag disagree";
    for (size_t i = 2; i < open.size(); ++i) EXPECT_FALSE(open[i]) << i;
  } else {
    ADD_FAILURE() << "no level list";
  }
  return won ? Step::Won : bought ? Step::Bought : consent ? Step::Consented : Step::Start;
}

TEST(JourneyKill, AKillAtAnyDurableCallLeavesEachStepWholeOrNotBegun) {
  dhtest::TempDir work;
  const fs::path base = work / "base";
  {
    SqliteStore s(base);
    s.setInt(StoreKeys::kTotalCoins, kStartCoins);
  }
  const fs::path journey = work / "journey.script";
  const fs::path nextStart = work / "next.script";
  std::ofstream(journey) << kJourney;
  std::ofstream(nextStart) << kNextStart;
  const std::string preload = std::string("LD_PRELOAD=") + DH_KILLAT;

  // The whole journey once, counting its durable calls.
  const fs::path whole = work / "whole";
  copyFolder(base, whole);
  const fs::path traceFile = work / "trace";
  Exit full = runGame(whole, "Consent", journey, {preload, "DH_KILL_TRACE=" + traceFile.string()});
  ASSERT_TRUE(full.clean()) << full.err;
  std::vector<std::string> calls;
  {
    std::ifstream in(traceFile);
    for (std::string line; std::getline(in, line);) calls.push_back(line);
  }
  ASSERT_GE(calls.size(), 10u);
  Exit wholeNext = runGame(whole, "LevelSelection", nextStart, {});
  ASSERT_TRUE(wholeNext.clean()) << wholeNext.err;
  EXPECT_EQ(checkFolder(whole, wholeNext.err), Step::Won);

  // A kill just before and just after every call (every fourth in the slow sanitizer build).
  std::vector<KillPoint> points;
  for (int n = 1; n <= int(calls.size()); ++n) {
#ifdef DH_SAMPLED_KILLS
    if (n % 4 != 1) continue;
#endif
    for (bool after : {false, true})
      points.push_back({n,
                        after,
                        calls[size_t(n - 1)],
                        work / ("k" + std::to_string(n) + (after ? "a" : "b")),
                        {},
                        {}});
  }
  std::atomic<size_t> nextPoint{0};
  auto worker = [&] {
    for (size_t i; (i = nextPoint++) < points.size();) {
      KillPoint& p = points[i];
      copyFolder(base, p.dir);
      p.kill = runGame(p.dir, "Consent", journey,
                       {preload, "DH_KILL_AT=" + std::to_string(p.call),
                        std::string("DH_KILL_AFTER=") + (p.after ? "1" : "0")});
      p.next = runGame(p.dir, "LevelSelection", nextStart, {});
    }
  };
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i) workers.emplace_back(worker);
  for (auto& w : workers) w.join();

  std::map<Step, int> seen;
  for (const KillPoint& p : points) {
    SCOPED_TRACE(std::string(p.after ? "after" : "before") + " call " + p.what);
    ASSERT_TRUE(p.kill.killed()) << "the journey did not reach the call:\n" << p.kill.err;
    ASSERT_TRUE(p.next.clean()) << p.next.err;
    ++seen[checkFolder(p.dir, p.next.err)];
  }
  std::ostringstream summary;
  summary << points.size() << " kill points over " << calls.size() << " durable calls;";
  for (const auto& [step, count] : seen) summary << " " << count << " " << name(step);
  std::cout << "[ kills    ] " << summary.str() << "\n";
#ifndef DH_SAMPLED_KILLS
  // The kills landed on every side of every step.
  EXPECT_EQ(seen.size(), 4u) << summary.str();
#endif
}

}  // namespace
