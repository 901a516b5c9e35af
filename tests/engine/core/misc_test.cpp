#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <thread>

#include "spy.h"

using namespace engine;
using enginetest::TestEngine;

namespace {

TEST(Random, RangesStayWithinTheirEnds) {
  Random r(42);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    int v = r.range(0, 10);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 10);
    seen.insert(v);
    float f = r.range(-2.0f, 3.0f);
    ASSERT_GE(f, -2.0f);
    ASSERT_LE(f, 3.0f);
    float back = r.range(3.0f, -2.0f);  // reversed ends: still between them
    ASSERT_GE(back, -2.0f);
    ASSERT_LE(back, 3.0f);
    float u = r.value();
    ASSERT_GE(u, 0.0f);
    ASSERT_LE(u, 1.0f);
    ASSERT_LE(r.insideUnitSphere().sqrLength(), 1.0f);
    ASSERT_NEAR(r.onUnitSphere().length(), 1.0f, 1e-5f);
  }
  EXPECT_EQ(seen.size(), 10u);  // both ends of [0, 10) reached
  EXPECT_EQ(r.range(5, 5), 5);
  EXPECT_EQ(r.range(5, 3), 5);
  EXPECT_EQ(r.range(0, 1), 0);
  EXPECT_EQ(r.range(2.5f, 2.5f), 2.5f);
  EXPECT_EQ(r.range(INT32_MIN, INT32_MAX) < INT32_MAX, true);
  Random a(7), b(7);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.nextU32(), b.nextU32());
}

TEST(Input, KeysAxesAndButtonsForOneFrame) {
  TestEngine t;
  Input& in = t.engine.input();
  in.queue({InputEvent::Kind::KeyDown, "w"});
  in.queue({InputEvent::Kind::KeyDown, "space"});
  t.frames(1);
  EXPECT_TRUE(in.getKeyDown("w"));
  EXPECT_TRUE(in.getKey("w"));
  EXPECT_EQ(in.getAxis("Vertical"), 1.0f);
  EXPECT_TRUE(in.getButtonDown("Jump"));
  t.frames(1);
  EXPECT_FALSE(in.getKeyDown("w"));
  EXPECT_TRUE(in.getKey("w"));
  in.queue({InputEvent::Kind::KeyDown, "s"});
  in.queue({InputEvent::Kind::KeyUp, "space"});
  t.frames(1);
  EXPECT_EQ(in.getAxis("Vertical"), 0.0f);  // both held: they cancel
  EXPECT_TRUE(in.getButtonUp("Jump"));
  InputEvent move{InputEvent::Kind::MouseDelta};
  move.delta = {10, -5};
  in.queue(move);
  t.frames(1);
  EXPECT_FLOAT_EQ(in.getAxis("Mouse X"), 10 * in.lookSensitivity);
  EXPECT_FLOAT_EQ(in.getAxis("Mouse Y"), -5 * in.lookSensitivity);
  t.frames(1);
  EXPECT_EQ(in.getAxis("Mouse X"), 0.0f);
  // The pointer's first reported place is no movement; moves after it are.
  in.queue({InputEvent::Kind::PointerMove, {}, {640, 360}});
  t.frames(1);
  EXPECT_EQ(in.mouseDelta(), Vec2(0, 0));
  in.queue({InputEvent::Kind::PointerMove, {}, {650, 355}});
  t.frames(1);
  EXPECT_EQ(in.mouseDelta(), Vec2(10, -5));
}

TEST(Application, OnlySafeLinksAreOpened) {
  struct Case {
    const char* url;
    bool ok;
  };
  const Case cases[] = {
      {"https://example.org/privacy", true},
      {"http://example.org", true},
      {"market://details?id=com.dinohunt.game", true},
      {"HTTPS://EXAMPLE.ORG", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://", false},
      {"https://a.org/ x", false},
      {"https://a.org/\n--flag", false},
      {"https://a.org/`id`", false},
      {"-https://a.org", false},
      {"", false},
  };
  TestEngine t;
  LogCapture log;
  std::vector<std::string> opened;
  t.engine.app().urlOpener = [&](const std::string& u) { opened.push_back(u); };
  int okCount = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(t.engine.app().openUrl(c.url), c.ok) << c.url;
    okCount += c.ok;
  }
  EXPECT_EQ(int(opened.size()), okCount);
  EXPECT_EQ(log.count("Refused to open link"), int(std::size(cases)) - okCount);
}

// One place catches and logs what a guarded call throws: a std::exception's message after the
// context, the context alone for anything else; the context is made only on a failure.
TEST(Log, GuardedCallsLogWhatTheyThrowAndGoOn) {
  struct Case {
    std::function<void()> fn;
    bool returned;
    const char* line;  // nullptr: nothing logged
  };
  const Case cases[] = {
      {[] {}, true, nullptr},
      {[] { throw std::runtime_error("no fuel"); }, false, "Starting failed: no fuel"},
      {[] { throw 7; }, false, "Starting failed"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    int made = 0;
    const bool returned = log::guarded(c.fn, [&] {
      ++made;
      return std::string("Starting failed");
    });
    EXPECT_EQ(returned, c.returned);
    EXPECT_EQ(made, c.line ? 1 : 0);
    ASSERT_EQ(log.lines().size(), c.line ? 1u : 0u);
    if (c.line) {
      EXPECT_EQ(log.lines()[0].text, c.line);
      EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
    }
  }
}

TEST(Time, BadTimeScalesAreRefused) {
  TestEngine t;
  LogCapture log;
  t.engine.time().setTimeScale(-1);
  t.engine.time().setTimeScale(NAN);
  EXPECT_EQ(t.engine.time().timeScale(), 1.0f);
  EXPECT_EQ(log.count("refused time scale"), 2);
  // A long stall is capped; a bad step counts as zero.
  t.engine.frame(5.0f);
  EXPECT_NEAR(t.engine.time().unscaledDeltaTime, 1.0f / 3.0f, 1e-6f);
  t.engine.frame(NAN);
  EXPECT_EQ(t.engine.time().unscaledDeltaTime, 0.0f);
}

TEST(PhysicsSteps, FixedUpdatesFollowScaledTime) {
  TestEngine t;
  Object* o = createObject("O");
  struct F : Behaviour {
    int steps = 0;
    void onFixedUpdate() override { ++steps; }
  };
  F* f = o->addComponent<F>();
  t.frames(2);  // the first frame starts it; fixed steps run from the next
  int before = f->steps;
  t.frames(60);  // 1 s at 0.02 s a step
  EXPECT_EQ(f->steps - before, 50);
  t.engine.time().setTimeScale(0);
  before = f->steps;
  t.frames(60);
  EXPECT_EQ(f->steps, before);
}

}  // namespace

namespace {

struct Counting : Subsystem {
  std::function<void()> onFirstInput;
  int inputs = 0;
  const char* name() const override { return "counting"; }
  void onInput() override {
    ++inputs;
    if (onFirstInput) std::exchange(onFirstInput, nullptr)();
  }
};

TEST(Subsystems, OneAddedDuringAPassJoinsAfterIt) {
  TestEngine t;
  struct Late : Counting {
    int order() const override { return -5; }  // sorts before the one that adds it
  };
  Counting* first = t.engine.addSubsystem(std::make_unique<Counting>());
  Late* late = nullptr;
  // Adding a module from inside a module's call (as a collider enabled by a script does)
  // must not disturb the pass in progress.
  first->onFirstInput = [&] {
    for (int i = 0; i < 50; ++i) late = t.engine.addSubsystem(std::make_unique<Late>());
    EXPECT_EQ(t.engine.subsystem<Late>(), t.engine.subsystem<Late>());
    EXPECT_NE(t.engine.subsystem<Late>(), nullptr);  // found while it waits to join
  };
  t.frames(1);
  EXPECT_EQ(first->inputs, 1);
  EXPECT_EQ(late->inputs, 0);
  t.frames(2);
  EXPECT_EQ(late->inputs, 2);
  EXPECT_EQ(first->inputs, 3);
}

}  // namespace

namespace {

// The system opener: started without a shell, always reaped, and its failure reported. A stand-in
// xdg-open on PATH plays the desktop's.
class SystemOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/dh-opener-XXXXXX";
    dir = mkdtemp(pattern);
    oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", dir.c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath.c_str(), 1);
    std::filesystem::remove_all(dir);
  }
  void opener(int exitStatus) {
    const auto p = std::filesystem::path(dir) / "xdg-open";
    std::ofstream(p) << "#!/bin/sh\necho \"$1\" > \"" << dir << "/got\"\nexit " << exitStatus
                     << "\n";
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
  }
  // Waits until the opener's child is gone (reaped) and what it reports has arrived.
  static bool settled(const std::function<bool()>& done) {
    for (int i = 0; i < 500; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // No child left, not even a zombie (looked at without reaping it).
  static bool noChildren() {
    siginfo_t info{};
    return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD;
  }
  std::string dir, oldPath;
};

TEST_F(SystemOpener, ALinkThatOpensIsReapedAndNotReported) {
  opener(0);
  std::atomic<int> failures{0};
  EXPECT_TRUE(engine::openWithSystem("https://example.org/a?b=1&c", [&] { ++failures; }));
  EXPECT_TRUE(settled(noChildren)) << "the opener was left a zombie";
  EXPECT_EQ(failures, 0);
  std::ifstream got(dir + "/got");
  std::string arg;
  std::getline(got, arg);
  EXPECT_EQ(arg, "https://example.org/a?b=1&c");
}

TEST_F(SystemOpener, FailuresAreReportedToThePlayerThroughTheApplication) {
  struct Case {
    const char* name;
    int opener;  // exit status of the stand-in; -1 for none on PATH
    bool passedOn;
  };
  const Case cases[] = {
      {"the opener fails (no browser)", 4, true},
      {"no opener at all", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(std::filesystem::path(dir) / "xdg-open");
    if (c.opener >= 0) opener(c.opener);
    TestEngine t;
    LogCapture log;
    auto failures = t.engine.app().linkFailures();
    t.engine.app().urlOpener = [failures](const std::string& url) {
      if (!engine::openWithSystem(url, [failures, url] { failures->report(url); }))
        failures->report(url);
    };
    EXPECT_EQ(t.engine.app().openUrl("https://example.org/page"), c.passedOn);
    std::vector<std::string> reported;
    EXPECT_TRUE(settled([&] {
      for (auto& u : failures->take()) reported.push_back(u);
      return !reported.empty();
    }));
    EXPECT_EQ(reported, std::vector<std::string>{"https://example.org/page"});
    EXPECT_TRUE(settled(noChildren));
  }
}

TEST(Links, ARefusedLinkIsLoggedEscapedAndReported) {
  TestEngine t;
  LogCapture log;
  EXPECT_FALSE(t.engine.app().openUrl("https://a.org/\n[error] forged line\x1b[2J"));
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_FALSE(log.contains("\n[error] forged")) << log.text();
  EXPECT_TRUE(log.contains("\\n[error] forged line\\x1b[2J")) << log.text();
  EXPECT_EQ(t.engine.app().linkFailures()->take().size(), 1u);
}

}  // namespace
