// The automation script: plays and checks a scene from outside.
//
// Plain text, one action a line; '#' starts a comment; blank lines are skipped. Every action
// starts with its time: "@N" is frame N (0 is the first frame), "@Ts" the first frame whose
// scaled time is at least T seconds. Arguments with spaces go in double quotes.
//
//   @0    key down w                  hold a key (names as engine::Input lists them)
//   @30   key up w
//   @31   key tap space               down this frame, up the next
//   @40   mouse 12 -3                 pointer motion [pixels] for "Mouse X" / "Mouse Y"
//   @60   press 640 360               pointer press at a pixel (origin top-left), released
//                                     the next frame
//   @61   press Canvas/Menu/Play      the same on an object's on-screen position
//   @62   pointer down 100 200        (also "pointer up X Y", "pointer move X Y")
//   @63   touch 640 360               a finger's tap (also "touch PATH"): as press, by touch
//   @64   pad add                     a controller plugged in (ID 1; "pad add 2" another)
//   @65   pad down a                  hold a controller button ("pad up a", "pad tap start";
//                                     an ID after the button picks the controller)
//   @66   pad axis leftx 0.8          a stick or trigger reading (leftx lefty rightx righty
//                                     in -1..1, y up; lefttrigger righttrigger in 0..1)
//   @90   pad remove                  the controller unplugged (what it held is let go)
//   @2s   invoke Menu/Controller Play             a behaviour's named operation, as a
//   @2s   invoke Menu/Controller MainMenu.Open 3  scene binding would (int, float or
//   @2s   invoke Hud/Clock SetText "1:29"         "string" argument; Type. picks one)
//   @3s   set int TotalScore 500      write a stored value (int, float or string)
//   @3s   print int TotalScore        print a stored value
//   @4s   check int TotalScore 500    the run fails unless the stored value is this
//   @4s   check active Canvas/Pause 1 the run fails unless the object's active-self flag is this
//   @4s   check dump Hud/Clock "text=1:29"   ... unless the object's dump lines contain this
//   @5s   dump                        print the scene tree
//   @5s   screenshot out.png          write the frame as PNG
//   @6s   expect "Scene \"Menu\" loaded"      the run fails unless such a log line has
//                                             appeared by now
//   @6s   reject "Exception"          the run fails if such a log line has appeared by now
//   @9s   quit                        end the run after this frame
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/platform.h"
#include "engine/core/subsystem.h"

namespace engine {
class Engine;
class Object;
}  // namespace engine

namespace engine::runner {

struct ScriptAction {
  int line = 0;
  bool bySeconds = false;
  int64_t frame = 0;
  double seconds = 0;
  std::vector<std::string> words;  // the action and its arguments, quotes removed
  std::vector<bool> quoted;        // per word: written in quotes
  std::string text;                // the line as written (for messages)
};

struct Script {
  std::vector<ScriptAction> actions;
};

// Parses a whole script; on the first bad line returns nothing and sets `error` to
// "line N: reason".
std::optional<Script> parseScript(const std::string& text, std::string& error);
std::optional<Script> loadScript(const std::string& path, std::string& error);

// Splits a line into words; double quotes group, \" and \\ escape inside them.
// False for an unterminated quote.
bool splitWords(const std::string& line, std::vector<std::string>& out,
                std::vector<bool>* quoted = nullptr);

// Where the script finds an object on screen ("press PATH") and how it writes the frame
// ("screenshot FILE"): see engine/core/platform.h (the UI and render modules install them).
using engine::addPointLocator;
using engine::PointLocator;
using engine::Screenshotter;
using engine::screenshotter;
using engine::setScreenshotter;

// Plays a script during the run: runs each action at the input stage of its frame.
class ScriptPlayer : public Subsystem {
 public:
  ScriptPlayer(Script script, std::ostream& out);
  ~ScriptPlayer() override;
  const char* name() const override { return "script"; }
  int order() const override { return -1000; }  // before every module that reads input
  void onInput() override;
  void onEndFrame() override;

  bool failed() const { return !failures_.empty(); }
  const std::vector<std::string>& failures() const { return failures_; }
  // Called when the run ends: actions never reached are failures when they check something.
  void finish();
  bool done() const { return next_ >= script_.actions.size(); }

 private:
  void run(const ScriptAction& a);
  void fail(const ScriptAction& a, const std::string& why);
  Object* resolve(const ScriptAction& a, const std::string& path);

  Script script_;
  std::ostream& out_;
  size_t next_ = 0;
  LogCapture log_;
  std::vector<std::string> failures_;
  std::vector<std::pair<int, Vec2>> releaseNext_;  // pointer releases for the next frame
  std::vector<std::string> keyUpNext_;
  std::vector<std::pair<int, std::string>> padUpNext_;  // controller buttons to let go
  std::vector<std::pair<const ScriptAction*, std::string>> pendingShots_;
};

}  // namespace engine::runner
