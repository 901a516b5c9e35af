// Our level files against mono's binary formatter, in both directions.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "state/Nrbf.h"

namespace {

namespace fs = std::filesystem;
using state::LevelData;
using Bytes = std::vector<uint8_t>;

// Both tests use these lengths, and the mono side has to write files for the same ones. They cover
// an empty list and one whose length does not fit in a byte.
constexpr int kLengths[] = {0, 1, 10, 300};

// The patterns of LevelDataInterop.cs.
LevelData make(int n, bool withStars) {
  LevelData d;
  // emplace makes the list present even when n is 0, so an empty list stays distinct from an
  // absent one. Without withStars, stars remains absent.
  d.unlock.emplace(static_cast<size_t>(n));
  // An uneven pattern that shows shifted or reversed entries: for n = 10 it starts 0, 1, 0, 0, 1.
  for (int i = 0; i < n; ++i) (*d.unlock)[size_t(i)] = (i * 5 + n) % 7 < 3;
  if (withStars) {
    d.stars.emplace(static_cast<size_t>(n));
    // Starts -5, -4, -1, 4, so negative numbers are covered as well.
    for (int i = 0; i < n; ++i) (*d.stars)[size_t(i)] = i * i - 5;
  }
  d.isGameStartedFirstTime = n % 2 == 0;
  return d;
}

// Has to match the C# program's printed text character for character. make(1, true) gives "
// unlock=1 stars=-5 first=0"; an absent list prints null, an empty one prints nothing.
std::string describe(const LevelData& d) {
  std::string s = " unlock=";
  if (!d.unlock)
    s += "null";
  else
    for (bool b : *d.unlock) s += b ? '1' : '0';
  s += " stars=";
  if (!d.stars) {
    s += "null";
  } else {
    for (size_t i = 0; i < d.stars->size(); ++i)
      s += (i ? "," : "") + std::to_string((*d.stars)[i]);
  }
  s += " first=" + std::to_string(d.isGameStartedFirstTime ? 1 : 0);
  return s;
}

// For example "mono-10-1.dat"; the reader test opens files by this name, so the C# side must build
// it the same way.
std::string caseName(const char* who, int n, bool withStars) {
  return std::string(who) + "-" + std::to_string(n) + "-" + (withStars ? "1" : "0") + ".dat";
}

// Runs a program (looked up in PATH) and returns its exit code; its standard output goes to `out`.
int run(std::vector<std::string> argv, std::string* out = nullptr) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit leaves without flushing the output buffers copied from
    // the parent, and 127 is the shell's code for a command not found.
    _exit(127);
  }
  // The parent must drop its write end, or the read loop would never see end of file.
  close(fds[1]);
  std::string text;
  char buf[4096];
  // The pipe is drained before waiting; a child with more output than the pipe holds would
  // otherwise block while the parent waits for it.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (out) *out = text;
  // A child ended by a signal has no exit code and gives -1, so callers comparing with 0 see a
  // failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool onPath(const std::string& program) {
  // command -v is built into the shell, so it needs sh to run it.
  return run({"sh", "-c", "command -v " + program + " >/dev/null"}) == 0;
}

// Compiles the C# program once for the whole suite. A null dir_ means mono is missing and the
// tests skip; a set dir_ with compiled_ false means they fail.
class MonoInterop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!onPath("mcs") || !onPath("mono")) return;
    // Not const, because mkdtemp replaces the XXXXXX in place.
    std::string pattern = (fs::temp_directory_path() / "nrbf-interop-XXXXXX").string();
    dir_ = new fs::path(mkdtemp(pattern.data()));
    std::string log;
    compiled_ = run({"mcs", "-nologo", "-out:" + (*dir_ / "interop.exe").string(), DH_INTEROP_CS},
                    &log) == 0;
    if (!compiled_) std::cerr << log;
  }
  static void TearDownTestSuite() {
    if (!dir_) return;
    // The error_code overload keeps a failed clean-up from throwing.
    std::error_code ec;
    fs::remove_all(*dir_, ec);
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!dir_)
      GTEST_SKIP() << "mono's mcs or mono is not installed (packages mono-mcs, mono-runtime)";
    ASSERT_TRUE(compiled_) << "the C# side did not compile";
  }
  static std::string mono(std::vector<std::string> args) {
    args.insert(args.begin(), {"mono", (*dir_ / "interop.exe").string()});
    std::string out;
    // A non-zero exit is recorded as a failure with the program's output, but the calling test
    // goes on.
    EXPECT_EQ(run(args, &out), 0) << out;
    return out;
  }

  static fs::path* dir_;
  static bool compiled_;
};
fs::path* MonoInterop::dir_ = nullptr;
bool MonoInterop::compiled_ = false;

TEST_F(MonoInterop, OurReaderDecodesMonoFiles) {
  // Must come first: it writes the files that the loops open.
  mono({"write", dir_->string()});
  for (int n : kLengths) {
    for (bool withStars : {false, true}) {
      const std::string name = caseName("mono", n, withStars);
      std::ifstream in(*dir_ / name, std::ios::binary);
      const Bytes bytes{std::istreambuf_iterator<char>(in), {}};
      auto r = state::nrbf::decode(bytes);
      ASSERT_TRUE(r) << name << ": " << r.error;
      // Decoding has to account for the whole file, with no bytes left over.
      EXPECT_EQ(r.size, bytes.size()) << name;
      EXPECT_EQ(*r.data, make(n, withStars)) << name;
    }
  }
}

TEST_F(MonoInterop, MonoDecodesOurFiles) {
  std::vector<std::string> args{"read"};
  std::string expected;
  for (int n : kLengths) {
    for (bool withStars : {false, true}) {
      const std::string name = caseName("ours", n, withStars);
      const Bytes bytes = state::nrbf::encode(make(n, withStars));
      // The temporary stream closes at the end of the statement, so the file is complete before
      // mono reads it.
      std::ofstream(*dir_ / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      args.push_back((*dir_ / name).string());
      // One line per file, in the order of args, since the whole output is compared as a single
      // string.
      expected += name + " library=" + std::string(state::nrbf::kLibraryName) +
                  describe(make(n, withStars)) + "\n";
    }
  }
  EXPECT_EQ(mono(args), expected);
}

}  // namespace
