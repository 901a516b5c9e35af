// The store behind a whole run: one run of the runner sets values through the automation
// script, a second run in the same --data-dir checks them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/runner/runner.h"
#include "engine/store/sqlite_store.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct RunResult {
  int code;
  std::string out, err;
  bool durable;  // the run's store used its file
};

RunResult runWithScript(const fs::path& dataDir, const fs::path& scriptDir, const std::string& name,
                        const std::string& script, bool quickExit = false) {
  const fs::path scriptFile = scriptDir / name;
  dhtest::writeFile(scriptFile, script);
  std::ostringstream out, err;
  engine::runner::Runner runner(out, err);
  runner.setQuickExit(quickExit);
  bool durable = false;
  runner.onSetup([&](engine::Engine& e, const engine::runner::Options& o) {
    const bool ok =
        engine::storage::install(e, o.dataDir.empty() ? e.app().persistentDataPath() : o.dataDir);
    durable = !e.store().inMemoryOnly();
    return ok;
  });
  runner.onSetup([](engine::Engine& e, const engine::runner::Options&) {
    e.scenes().registerScene("Empty", [] {});
    return true;
  });
  const std::string dir = dataDir.string(), file = scriptFile.string();
  const char* argv[] = {"dinohunt", "--headless", "--data-dir", dir.c_str(),
                        "--script", file.c_str(), "--frames",   "10"};
  int code = runner.main(int(std::size(argv)), argv);
  return {code, out.str(), err.str(), durable};
}

TEST(RunnerStore, ValuesSetByOneRunAreThereInTheNext) {
  dhtest::TempDir scripts, data;
  const fs::path dataDir = data / "profile";  // created by the store
  RunResult first = runWithScript(dataDir, scripts.path(), "set.txt",
                                  "@0 set int TotalCoins 500\n"
                                  "@0 set float PlayerX 1.25\n"
                                  "@1 set string CurrentLevelName \"Level 3\"\n"
                                  "@2 quit\n");
  ASSERT_EQ(first.code, 0) << first.err;
  EXPECT_TRUE(first.durable);
  EXPECT_TRUE(fs::exists(dataDir / engine::storage::SqliteStore::kFileName));

  RunResult second = runWithScript(dataDir, scripts.path(), "check.txt",
                                   "@0 check int TotalCoins 500\n"
                                   "@0 check float PlayerX 1.25\n"
                                   "@0 check string CurrentLevelName \"Level 3\"\n"
                                   "@0 print int TotalCoins\n"
                                   "@1 quit\n");
  EXPECT_EQ(second.code, 0) << second.err;
  EXPECT_NE(second.out.find("TotalCoins = 500"), std::string::npos) << second.out;

  // The same checks fail on another folder: the values came from the file, not the process.
  dhtest::TempDir other;
  RunResult elsewhere = runWithScript(other.path(), scripts.path(), "check.txt",
                                      "@0 check int TotalCoins 500\n@1 quit\n");
  EXPECT_EQ(elsewhere.code, engine::runner::kExitFailed);
  EXPECT_NE(elsewhere.err.find("TotalCoins is 0, expected 500"), std::string::npos)
      << elsewhere.err;
}

// The executable ends its process at once after the run: what the run stored is in the file,
// closed as at a normal quit, and the process's exit code is the run's.
TEST(RunnerStore, AQuickExitKeepsTheValuesAndTheRunsExitCode) {
  dhtest::TempDir scripts, data;
  const fs::path dataDir = data / "profile";
  EXPECT_EXIT(runWithScript(dataDir, scripts.path(), "set.txt",
                            "@0 set int TotalCoins 500\n"
                            "@1 set string CurrentLevelName \"Level 3\"\n"
                            "@2 quit\n",
                            true),
              testing::ExitedWithCode(0), "");
  const fs::path file = dataDir / engine::storage::SqliteStore::kFileName;
  EXPECT_TRUE(fs::exists(file));
  EXPECT_FALSE(fs::exists(file.string() + "-wal")) << "the store was not closed";
  EXPECT_EXIT(runWithScript(dataDir, scripts.path(), "fail.txt",
                            "@0 check int TotalCoins 501\n@1 quit\n", true),
              testing::ExitedWithCode(engine::runner::kExitFailed), "");

  RunResult next = runWithScript(dataDir, scripts.path(), "check.txt",
                                 "@0 check int TotalCoins 500\n"
                                 "@0 check string CurrentLevelName \"Level 3\"\n"
                                 "@1 quit\n");
  EXPECT_EQ(next.code, 0) << next.err;
}

}  // namespace
