/*
 * Drives the engine's command-line runner inside the test process and judges a run by its exit
 * code and by what it wrote to its output and error streams. The helper that starts a run
 * registers two scenes: the first holds a splash that loads the second after one second, and the
 * second holds a controller with operations that a script can invoke. Scripts go through temporary
 * files, and the controller logs the frame in which it saw an input, so script lines can look for
 * that text. Further tests cover the ready descriptor, the seeding of the random source and the
 * script parser called directly.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/core/platform.h"
#include "engine/runner/runner.h"
#include "engine/runner/script.h"

using namespace engine;
using engine::runner::Runner;

namespace {

// A splash that moves on to "Menu" after 1 second; the menu counts presses of its play button.
struct Splash : Behaviour {
  // The coroutine is suspended for the wait and resumes on a later frame, so "Menu" loads about
  // one second into the run. Scripts therefore address Canvas/Menu from 1.5 s on, and a run of 0.5
  // s still shows the splash.
  Routine go() {
    co_await waitSeconds(1.0f);
    scenes().load("Menu");
  }
  void onStart() override { startRoutine(go()); }
};

struct MenuController : Behaviour {
  int plays = 0;
  std::string title = "Dino Hunt";
  void Play() {
    ++plays;
    // Mirrors the counter into the store, where a script line such as "check int Plays 2" can read
    // it without reaching into the object.
    store().setInt("Plays", plays);
    log::info("Play pressed {} times", plays);
  }
  void SetTitle(std::string t) { title = std::move(t); }
  void Quit() { app().quit(); }
  void onUpdate() override {
    if (input().getKeyDown("escape")) log::info("Escape seen at frame {}", time().frameCount);
    if (input().getButtonDown("Jump")) log::info("Jump seen at frame {}", time().frameCount);
    // This polls the stick's level rather than an edge, so a frame with the stick past 0.5 logs a
    // line. That is how a script tells that removing the pad took effect: the text for frame 107
    // is expected and the text for frame 108 is rejected.
    if (input().getAxis("Horizontal") > 0.5f)
      log::info("Stick right at frame {}", time().frameCount);
  }
  // "check dump" lines compare against this text, so a change of its format must be carried into
  // the scripts, for example "plays=2 title=Rex 2".
  std::string summary() const override {
    return "plays=" + std::to_string(plays) + " title=" + title;
  }
  const OperationTable* operations() const override {
    // Static because the caller gets a pointer: the table is built on the first call and outlives
    // it. The strings are the names that "invoke" lines use, alone or as MenuController.Play.
    static const auto t =
        OperationTable::of<MenuController>({{"Play", &MenuController::Play},
                                            {"SetTitle", &MenuController::SetTitle},
                                            {"Quit", &MenuController::Quit}});
    return &t;
  }
};

struct RunResult {
  int code;
  std::string out, err;
};

// The process id in the folder name keeps test processes that run side by side apart. Within one
// process the same name overwrites the earlier file. The unnamed stream is destroyed at the end of
// its statement, so the text is flushed and the file closed before the path is handed out.
std::string writeTemp(const std::string& name, const std::string& text) {
  auto dir = std::filesystem::temp_directory_path() / ("dh_runner_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto p = dir / name;
  std::ofstream(p) << text;
  return p.string();
}

RunResult run(std::vector<std::string> args) {
  std::ostringstream out, err;
  Runner r(out, err);
  r.setVersion("dinohunt 9.8.7");
  r.onSetup([](Engine& e, const runner::Options&) {
    // The order of registration gives the build index: Boot is 0 and Menu is 1, which the scene
    // listing and the "build=1" of the dumps rely on.
    e.scenes().registerScene("Boot", [] { createObject("Splash")->addComponent<Splash>(); });
    e.scenes().registerScene("Menu", [] {
      Object* canvas = createObject("Canvas");
      createObject("Menu", canvas)->addComponent<MenuController>();
    });
    return true;
  });
  args.insert(args.begin(), "dinohunt");
  std::vector<const char*> argv;
  // The pointers refer to the strings inside args, so the program name has to be inserted before
  // this loop; changing args afterwards could leave them dangling.
  for (auto& a : args) argv.push_back(a.c_str());
  int code = r.main(int(argv.size()), argv.data());
  return {code, out.str(), err.str()};
}

TEST(Runner, ScriptedScenarioEndToEnd) {
  std::string script =
      writeTemp("menu.script", R"(# boot, wait for the menu, press play twice, check
@30      expect "Scene \"Boot\" loaded"
@1.5s    expect "Scene \"Menu\" loaded"
@1.5s    invoke Canvas/Menu Play
@1.6s    invoke Canvas/Menu MenuController.Play
@1.6s    invoke Canvas/Menu SetTitle "Rex 2"
@100     key tap escape
@102     expect "Escape seen at frame 100"
@103     pad add 7
@104     pad tap a 7
@106     expect "Jump seen at frame 104"
@107     pad axis leftx 0.9 7
@108     pad remove 7
@110     expect "Stick right at frame 107"
@110     reject "Stick right at frame 108"
@111     touch 5 5
@2s      check int Plays 2
@2s      check dump Canvas/Menu "plays=2 title=Rex 2"
@2s      check active Canvas 1
@2s      print int Plays
@2s      reject "Exception"
@2.5s    invoke Canvas/Menu Quit
@3s      check int Plays 99    # never reached: the run quit at 2.5 s
)");
  // The last check is after the quit: reaching the end before it is a failure...
  RunResult r = run({"--headless", "--script", script, "--dump"});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("script line 23: the run ended before this line's time"), std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("Plays = 2"), std::string::npos) << r.out;
  // Pins the layout of the dump: the scene with its build index, then the root object, then its
  // child indented by two spaces.
  EXPECT_NE(r.out.find("scene Menu build=1\nCanvas tag=Untagged layer=0 active=1\n  Menu"),
            std::string::npos)
      << r.out;

  // ...and without it the same run is clean.
  std::string clean = writeTemp("clean.script", R"(@1.5s invoke Canvas/Menu Play
@2s check int Plays 1
@2s quit
)");
  r = run({"--headless", "--script", clean});
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST(Runner, FailingChecksReportTheirLine) {
  std::string script = writeTemp("fail.script", R"(@1.5s invoke Canvas/Menu Fly
@1.5s invoke Canvas/Nowhere Play
@1.5s check int Plays 3
@1.5s expect "never logged"
)");
  RunResult r = run({"--headless", "--frames", "120", "--script", script});
  EXPECT_EQ(r.code, 1);
  // All four messages are wanted from one run, so a failing line must not stop the lines after it.
  // Plays reads 0 because "Fly" matched no operation and nothing else in this script presses play.
  for (const char* want :
       {"script line 1: \"Canvas/Menu\" has no behaviour offering \"Fly\"",
        "script line 2: no object at \"Canvas/Nowhere\"", "script line 3: Plays is 0, expected 3",
        "script line 4: no log line with \"never logged\" by now"})
    EXPECT_NE(r.err.find(want), std::string::npos) << want << "\n" << r.err;
}

TEST(Runner, CommandLineErrorsAndListings) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* inOut;
    const char* inErr;
  };
  std::string badScript = writeTemp("bad.script", "@0 dump\n\n@5 jump high\n");
  std::string badTime = writeTemp("badtime.script", "# c\n@2s quit\n@1s dump\n");
  std::string noTime = writeTemp("notime.script", "quit\n");
  std::string quote = writeTemp("quote.script", "@0 expect \"open\n");
  // Exit code 2 marks a command line or script that is refused, as opposed to the 1 of a failed
  // check. The texts are substrings to look for, not whole outputs. The run of 0.5 s ends before
  // the splash's one second is over, which is why its dump must still name Splash.
  const Case cases[] = {
      {{"--help"}, 0, "--list-scenes", ""},
      {{"--version"}, 0, "dinohunt 9.8.7\n", ""},
      {{"--headless", "--list-scenes"}, 0, "0 Boot\n1 Menu\n", ""},
      {{"--frames", "-3"}, 2, "", "--frames"},
      {{"--bogus"}, 2, "", "--bogus"},
      {{"--headless", "--scene", "Nowhere", "--frames", "1"}, 2, "", "unknown scene \"Nowhere\""},
      {{"--headless", "--script", badScript}, 2, "", "line 3: unknown action \"jump\""},
      {{"--headless", "--script", badTime}, 2, "", "line 3: times must not go backwards"},
      {{"--headless", "--script", noTime}, 2, "", "line 1: an action starts with its time"},
      {{"--headless", "--script", quote}, 2, "", "line 1: unterminated quote"},
      {{"--headless", "--script", "/nonexistent/x"}, 2, "", "--script"},
      {{"--headless", "--scene", "Menu", "--frames", "3", "--dump"}, 0, "scene Menu build=1", ""},
      {{"--headless", "--seconds", "0.5", "--dump"}, 0, "Splash", ""},
      {{"--headless", "--frames", "1", "--ready-fd", "987"},
       2,
       "",
       "--ready-fd 987 is not an open file descriptor"},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    RunResult r = run(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.out.find(c.inOut), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
  }
}

// Whoever started the run hears once, on the descriptor it gave, that the first frame is
// complete: after the frame was finished, and not again.
TEST(Runner, TheFirstCompleteFrameIsReportedOnceOnTheReadyDescriptor) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::vector<int64_t> finishedAt;
  // Records the frame number at each call, so the single entry 1 after a run of four frames shows
  // both when the finisher ran and that it ran once.
  engine::setFrameFinisher([&] { finishedAt.push_back(engine::time().frameCount); });
  RunResult r = run({"--headless", "--frames", "4", "--ready-fd", std::to_string(fds[1])});
  // The finisher holds a reference to the local vector, so it has to be taken out before the test
  // returns.
  engine::setFrameFinisher(nullptr);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(finishedAt, std::vector<int64_t>{1});
  std::string got;
  char buf[64];
  // The loop ends when read returns 0, which needs the write end to be closed. The run closes it;
  // the test must not, and a run that left it open would block here.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
  EXPECT_EQ(got, "ready\n");  // and then the end of the stream: the run closed its end
  ::close(fds[0]);
  EXPECT_EQ(::fcntl(fds[1], F_GETFD), -1);
}

// The first draw of the engine's random source in a run started with `args` (no window: a run
// that is not headless falls back to the headless backend here, with its seed all the same).
uint32_t firstDraw(std::vector<std::string> args) {
  std::ostringstream out, err;
  Runner r(out, err);
  uint32_t draw = 0;
  r.onSetup([&](Engine& e, const runner::Options&) {
    e.scenes().registerScene("Boot", [] {});
    // The draw is taken in a setup hook, so the expected numbers come out only if the runner seeds
    // the source before it calls its hooks.
    draw = engine::random().nextU32();
    return true;
  });
  args.insert(args.begin(), {"dinohunt", "--frames", "0"});
  std::vector<const char*> argv;
  for (auto& a : args) argv.push_back(a.c_str());
  EXPECT_EQ(r.main(int(argv.size()), argv.data()), 0) << err.str();
  return draw;
}

TEST(Runner, EachRunSeedsTheRandomSourceFixedWhenHeadlessOrAskedElseFromEntropy) {
  engine::random().nextU32();  // whatever an earlier run left behind does not carry over
  const uint32_t headless = firstDraw({"--headless"});
  EXPECT_EQ(firstDraw({"--headless"}), headless);
  // The fixed headless seed is the one a default-constructed Random has.
  EXPECT_EQ(headless, Random().nextU32());
  EXPECT_EQ(firstDraw({"--seed", "42"}), Random(42).nextU32());
  // An explicit seed takes precedence over the fixed one of a headless run.
  EXPECT_EQ(firstDraw({"--headless", "--seed", "42"}), Random(42).nextU32());
  // A launch in a window: three launches, three different looks (a repeat is a 1 in 4e9 chance).
  const uint32_t a = firstDraw({}), b = firstDraw({}), c = firstDraw({});
  // Fails only when all three draws agree; one equal pair is tolerated.
  EXPECT_FALSE(a == b && b == c);
}

TEST(Script, ParsesTimesQuotesAndComments) {
  std::string error;
  auto s = runner::parseScript(
      "  # only a comment\n@0 key down \"left shift\"   # trailing comment\n@12 invoke A/B Op \"a "
      "# b\"\n"
      "@2.5s press 10 20\n@2.5s expect \"say \\\"hi\\\"\"\n",
      error);
  ASSERT_TRUE(s) << error;
  ASSERT_EQ(s->actions.size(), 4u);
  EXPECT_EQ(s->actions[0].words, (std::vector<std::string>{"key", "down", "left shift"}));
  EXPECT_EQ(s->actions[1].frame, 12);
  // Inside quotes a # belongs to the word, and the word is marked as quoted; outside them it
  // starts a comment.
  EXPECT_EQ(s->actions[1].words.back(), "a # b");
  EXPECT_TRUE(s->actions[1].quoted.back());
  EXPECT_TRUE(s->actions[2].bySeconds);
  EXPECT_DOUBLE_EQ(s->actions[2].seconds, 2.5);
  EXPECT_EQ(s->actions[3].words[1], "say \"hi\"");
  for (const char* bad :
       {"@x dump", "@1", "@1 key sideways a", "@1 set int K notanumber", "@1 check active A 2",
        "@-1 dump", "@1s dump extra", "@1 pad press a", "@1 pad down z", "@1 pad axis leftx 2",
        "@1 pad axis sideways 0.5", "@1 pad add one", "@1 pad tap a b", "@1 touch 1 x", "@1 pad"}) {
    EXPECT_FALSE(runner::parseScript(bad, error)) << bad;
    // With position 0, rfind matches only at the start of the text, so the message must begin with
    // the line number. Each bad script is a single line, hence 1.
    EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << error;
  }
}

}  // namespace
