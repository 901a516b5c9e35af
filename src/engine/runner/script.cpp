/*
 * Turns script text into a list of timed actions and plays them against the running engine.
 * parseScript cuts each line into words and passes them through validate, so the player can later
 * index and convert arguments without checking them again. During play, onInput walks the list
 * with one cursor, next_, and run queues input events or reads and changes the engine directly.
 * What must happen later is parked in member lists: releases of taps and presses wait for the next
 * onInput, screenshots for onEndFrame. Failures are collected rather than stopping playback, and
 * finish must be called after the last frame to add the checks that were not reached.
 */
#include "engine/runner/script.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>

#include "engine/core/engine.h"

namespace engine::runner {

// ---------------------------------------------------------------------------------------------
// Parsing
// ---------------------------------------------------------------------------------------------
bool splitWords(const std::string& line, std::vector<std::string>& out, std::vector<bool>* quoted) {
  // The two outputs match index by index only when the result is true: on an unterminated quote,
  // quoted already has an entry for the word that was not added to out.
  out.clear();
  if (quoted) quoted->clear();
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Trailing blanks end here, so they do not produce an empty last word. An explicit "" does
    // give an empty word.
    if (i >= line.size()) break;
    std::string w;
    // Only a quote at the start of a word opens a quoted one; inside a bare word it is an ordinary
    // character. A closing quote ends the word even without a space, so "a"b gives the two words a
    // and b.
    if (quoted) quoted->push_back(line[i] == '"');
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        // A backslash takes the next character as it stands, so \n gives a plain n. As the last
        // character of the line it is kept itself, and the quote then counts as unterminated.
        if (c == '\\' && i < line.size()) {
          w += line[i++];
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          w += c;
        }
      }
      if (!closed) return false;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') w += line[i++];
    }
    out.push_back(std::move(w));
  }
  return true;
}

namespace {

// The whole string must be the number: "12x", "+5", an empty string and values beyond 64 bits all
// fail.
bool parseInt(const std::string& s, int64_t& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The empty case needs its own test, because strtod consumes nothing there and the end check would
// pass with 0. Trailing text such as "1.5x" fails the end check, and "inf", "nan" or "1e999" fail
// the finite check.
bool parseFloat(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && std::isfinite(out);
}

// Strips a comment that is not inside quotes.
std::string stripComment(const std::string& line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    // An escaped character inside quotes is skipped so that \" does not end the quoted part. In
    // expect "a \" # b" # note, only the second # starts the comment.
    if (line[i] == '\\' && quoted) {
      ++i;
      continue;
    }
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == '#' && !quoted) return line.substr(0, i);
  }
  return line;
}

// The argument count each action takes: {min, max}.
struct Shape {
  // Counts leave out the action word itself, so "mouse 12 -3" has two arguments.
  const char* name;
  size_t minArgs, maxArgs;
  const char* usage;
};
// The minimum counts here are what let validate read w[1] and beyond directly. A new action needs
// a row here as well as a branch in ScriptPlayer::run, which does nothing for a name it does not
// know.
const Shape kShapes[] = {
    {"key", 2, 2, "key down|up|tap NAME"},
    {"mouse", 2, 2, "mouse DX DY"},
    {"press", 1, 2, "press X Y | press PATH"},
    {"pointer", 3, 3, "pointer down|up|move X Y"},
    {"touch", 1, 2, "touch X Y | touch PATH"},
    {"pad", 1, 4, "pad add|remove [ID] | pad down|up|tap BUTTON [ID] | pad axis AXIS VALUE [ID]"},
    {"invoke", 2, 3, "invoke PATH [Type.]OPERATION [ARG]"},
    {"set", 3, 3, "set int|float|string KEY VALUE"},
    {"print", 2, 2, "print int|float|string KEY"},
    {"check", 3, 3,
     "check int|float|string KEY VALUE | check active PATH 0|1 | check dump PATH TEXT"},
    {"dump", 0, 0, "dump"},
    {"screenshot", 1, 1, "screenshot FILE"},
    {"expect", 1, 1, "expect TEXT"},
    {"reject", 1, 1, "reject TEXT"},
    {"quit", 0, 0, "quit"},
};

// The names a script may use; run passes them on unchanged as the event's name.
const char* const kPadButtons[] = {"a",
                                   "b",
                                   "x",
                                   "y",
                                   "back",
                                   "guide",
                                   "start",
                                   "leftstick",
                                   "rightstick",
                                   "leftshoulder",
                                   "rightshoulder",
                                   "dpup",
                                   "dpdown",
                                   "dpleft",
                                   "dpright"};
const char* const kPadAxes[] = {"leftx",  "lefty",       "rightx",
                                "righty", "lefttrigger", "righttrigger"};

template <size_t N>
bool oneOf(const std::string& w, const char* const (&names)[N]) {
  return std::find(std::begin(names), std::end(names), w) != std::end(names);
}

// Expects the count check against kShapes to be done, so w[1] exists and there are at most four
// arguments. Returns the reason for a refusal, or an empty string when the line is good.
std::string validatePad(const std::vector<std::string>& w) {
  const size_t n = w.size() - 1;
  int64_t i;
  double f;
  const std::string& op = w[1];
  size_t idAt = 0;
  if (op == "add" || op == "remove") {
    if (n > 2) return "pad add|remove takes at most an ID";
    idAt = 2;
  } else if (op == "down" || op == "up" || op == "tap") {
    if (n < 2 || n > 3) return "expected: pad down|up|tap BUTTON [ID]";
    if (!oneOf(w[2], kPadButtons)) return "\"" + w[2] + "\" is not a controller button";
    idAt = 3;
  } else if (op == "axis") {
    if (n < 3) return "expected: pad axis AXIS VALUE [ID]";
    if (!oneOf(w[2], kPadAxes)) return "\"" + w[2] + "\" is not a controller axis";
    if (!parseFloat(w[3], f) || f < -1 || f > 1) return "an axis value is a number in -1..1";
    idAt = 4;
  } else {
    return "pad takes add, remove, down, up, tap or axis";
  }
  // idAt is the index of the optional ID, and as w[0] is the action, word idAt exists exactly when
  // n >= idAt. "pad tap a 2" has n = 3 and idAt = 3, so w[3] is checked; "pad tap a" has n = 2 and
  // skips this. The upper limit keeps the ID within the int that run converts it to.
  if (n >= idAt && (!parseInt(w[idAt], i) || i < 0 || i > 1000000))
    return "a controller ID is a whole number";
  return {};
}

// Returns an empty string for a good action, else the reason. The name is checked first, then the
// count, then the arguments, since each step relies on the one before.
std::string validate(const std::vector<std::string>& w) {
  const Shape* shape = nullptr;
  for (const auto& s : kShapes)
    if (w[0] == s.name) shape = &s;
  if (!shape) return "unknown action \"" + w[0] + "\"";
  size_t n = w.size() - 1;
  if (n < shape->minArgs || n > shape->maxArgs) return std::string("expected: ") + shape->usage;
  const std::string& a = w[0];
  double f;
  int64_t i;
  if (a == "key" && w[1] != "down" && w[1] != "up" && w[1] != "tap")
    return "key takes down, up or tap";
  if (a == "mouse" && (!parseFloat(w[1], f) || !parseFloat(w[2], f)))
    return "mouse takes two numbers";
  // Only the two-argument form must be numeric. A single argument is taken as an object path, even
  // if it looks like a number.
  if ((a == "press" || a == "touch") && n == 2 && (!parseFloat(w[1], f) || !parseFloat(w[2], f)))
    return a + " takes X Y as numbers, or one object path";
  if (a == "pad") return validatePad(w);
  if (a == "pointer") {
    if (w[1] != "down" && w[1] != "up" && w[1] != "move") return "pointer takes down, up or move";
    if (!parseFloat(w[2], f) || !parseFloat(w[3], f)) return "pointer takes X Y as numbers";
  }
  // "check active" and "check dump" have no stored type in w[1], so they stay out of this block.
  if (a == "set" || a == "print" || (a == "check" && w[1] != "active" && w[1] != "dump")) {
    if (w[1] != "int" && w[1] != "float" && w[1] != "string")
      return a == "check" ? "check takes int, float, string, active or dump"
                          : a + " takes int, float or string";
    if (a != "print" && w[1] == "int" && !parseInt(w[3], i))
      return "\"" + w[3] + "\" is not an int";
    if (a != "print" && w[1] == "float" && !parseFloat(w[3], f))
      return "\"" + w[3] + "\" is not a number";
    if (a == "print" && n != 2) return shape->usage;
  }
  if (a == "check" && w[1] == "active" && w[3] != "0" && w[3] != "1")
    return "check active takes 0 or 1";
  return {};
}

}  // namespace

std::optional<Script> parseScript(const std::string& text, std::string& error) {
  Script script;
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  // Frames and seconds are each kept in order on their own, and are not compared with each other:
  // @10, @1s, @20 is accepted, while @10, @1s, @5 is refused because 5 is below 10.
  double lastSeconds = -1;
  int64_t lastFrame = -1;
  while (std::getline(in, raw)) {
    ++lineNo;
    // loadScript reads in binary mode, so lines ending in CR LF still carry the CR here; left in,
    // it would become part of the last word.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string line = stripComment(raw);
    std::vector<std::string> words;
    std::vector<bool> quoted;
    if (!splitWords(line, words, &quoted)) {
      error = "line " + std::to_string(lineNo) + ": unterminated quote";
      return std::nullopt;
    }
    // Skipped lines have already been counted, so reported numbers match the text as written.
    if (words.empty()) continue;
    auto bad = [&](const std::string& why) {
      error = "line " + std::to_string(lineNo) + ": " + why;
      return std::nullopt;
    };
    ScriptAction a;
    a.line = lineNo;
    a.text = raw;
    const std::string& when = words[0];
    // Asking for at least two characters also guarantees that t below is not empty, which t.back()
    // needs.
    if (when.size() < 2 || when[0] != '@')
      return bad("an action starts with its time, @FRAME or @SECONDSs (got \"" + when + "\")");
    std::string t = when.substr(1);
    // A final s selects seconds: "@2s" leaves "2s", and "2" is parsed as 2.0. A bare "@s" leaves
    // an empty number and is refused.
    if (t.back() == 's') {
      double s;
      if (!parseFloat(t.substr(0, t.size() - 1), s) || s < 0)
        return bad("\"" + when + "\" is not a time in seconds");
      a.bySeconds = true;
      a.seconds = s;
      if (s < lastSeconds) return bad("times must not go backwards");
      lastSeconds = s;
    } else {
      int64_t f;
      if (!parseInt(t, f) || f < 0) return bad("\"" + when + "\" is not a frame number");
      a.frame = f;
      if (f < lastFrame) return bad("frames must not go backwards");
      lastFrame = f;
    }
    // The time is removed from both lists together so that quoted[k] still describes words[k], and
    // words[0] becomes the action. The reference when points into words and must not be used after
    // this.
    words.erase(words.begin());
    quoted.erase(quoted.begin());
    if (words.empty()) return bad("no action after the time");
    if (std::string why = validate(words); !why.empty()) return bad(why);
    a.words = std::move(words);
    a.quoted = std::move(quoted);
    script.actions.push_back(std::move(a));
  }
  return script;
}

// Puts the path in front of a parse error, giving "path: line N: reason"; a file that cannot be
// opened gets its own message.
std::optional<Script> loadScript(const std::string& path, std::string& error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = "cannot read script \"" + path + "\"";
    return std::nullopt;
  }
  std::stringstream ss;
  ss << f.rdbuf();
  auto s = parseScript(ss.str(), error);
  if (!s) error = path + ": " + error;
  return s;
}

// ---------------------------------------------------------------------------------------------
// Hooks from other modules (kept in engine/core, below every module that installs one)
// ---------------------------------------------------------------------------------------------
static const std::vector<PointLocator>& locators() {
  return engine::pointLocators();
}

// ---------------------------------------------------------------------------------------------
// Playing
// ---------------------------------------------------------------------------------------------
ScriptPlayer::ScriptPlayer(Script script, std::ostream& out)
    : script_(std::move(script)), out_(out) {}
ScriptPlayer::~ScriptPlayer() = default;

// Logs and records the failure but does not stop playback; one entry is enough to make failed()
// true.
void ScriptPlayer::fail(const ScriptAction& a, const std::string& why) {
  std::string msg = "script line " + std::to_string(a.line) + ": " + why;
  log::error("{}", msg);
  failures_.push_back(msg);
}

// A null result has already been recorded as a failure, so callers just leave without reporting it
// again.
Object* ScriptPlayer::resolve(const ScriptAction& a, const std::string& path) {
  Object* o = findByPath(path);
  if (!o) fail(a, "no object at \"" + path + "\"");
  return o;
}

// Releases left by the previous frame are queued first and their lists emptied before new actions
// run. A tap run now refills them, so "@31 key tap space" presses in frame 31 and lets go in frame
// 32. applyQueued comes last, after all of this frame's events are in the queue.
void ScriptPlayer::onInput() {
  Engine& eng = engineRef();
  Input& in = eng.input();
  for (auto [id, p] : releaseNext_) in.queue({InputEvent::Kind::PointerUp, {}, p, {}, id});
  releaseNext_.clear();
  for (auto& k : keyUpNext_) in.queue({InputEvent::Kind::KeyUp, k});
  keyUpNext_.clear();
  for (auto& [id, b] : padUpNext_) in.queue({InputEvent::Kind::PadButtonUp, b, {}, {}, id});
  padUpNext_.clear();
  const Time& t = eng.time();
  while (next_ < script_.actions.size()) {
    const ScriptAction& a = script_.actions[next_];
    // The small margin lets a time summed from many steps count as reached when rounding leaves it
    // just under the target. Frames use >= because a line may have been held up behind an earlier
    // one given in seconds.
    bool due = a.bySeconds ? t.time + 1e-6 >= a.seconds : t.frameCount >= a.frame;
    // Actions run strictly in script order: one that is not yet due holds back all that follow it.
    if (!due) break;
    // Moving on before the action runs means that one that throws is not tried again next frame.
    ++next_;
    try {
      run(a);
    } catch (const std::exception& e) {
      // Some conversions can still throw: "set float K 1e300" passes validate as a double, but
      // std::stof finds it out of range. That becomes a failure of this line and the script goes
      // on.
      fail(a, e.what());
    }
  }
  in.applyQueued();
}

namespace {
// The order of attempts decides the type: 3 becomes an int, 3.5 a float, and 3000000000 a float
// because it does not fit an int. Unquoted true and false become bools, and whatever is left stays
// a string.
Value parseArg(const std::string& s, bool quoted) {
  if (!quoted) {
    int64_t i;
    if (parseInt(s, i) && i >= INT32_MIN && i <= INT32_MAX) return int(i);
    double f;
    if (parseFloat(s, f)) return float(f);
    if (s == "true") return true;
    if (s == "false") return false;
  }
  return s;
}
}  // namespace

// Relies on validate having accepted the words, so arguments are converted without further checks.
// w.size() counts the action word too: a press with X and Y has size 3.
void ScriptPlayer::run(const ScriptAction& a) {
  Engine& eng = engineRef();
  Input& in = eng.input();
  const auto& w = a.words;
  const std::string& act = w[0];
  const int height = eng.app().screenHeight();
  // Scripts measure y down from the top edge, input events up from the bottom. With a height of
  // 720, y = 100 becomes 620.
  auto toInput = [&](double x, double y) { return Vec2{float(x), float(height - y)}; };

  if (act == "key") {
    if (w[1] == "down" || w[1] == "tap") in.queue({InputEvent::Kind::KeyDown, w[2]});
    if (w[1] == "up") in.queue({InputEvent::Kind::KeyUp, w[2]});
    if (w[1] == "tap") keyUpNext_.push_back(w[2]);
  } else if (act == "mouse") {
    InputEvent e{InputEvent::Kind::MouseDelta};
    // The vertical motion changes sign for the same reason as in toInput: "mouse 12 -3" gives a
    // delta of (12, 3).
    e.delta = {float(std::stod(w[1])), float(-std::stod(w[2]))};
    in.queue(e);
  } else if (act == "press" || act == "touch") {
    // A touch is finger 1: it reaches the same widgets, and tells the game touch is in use.
    const int pointer = act == "touch" ? 1 : 0;
    Vec2 p;
    if (w.size() == 3) {
      p = toInput(std::stod(w[1]), std::stod(w[2]));
    } else {
      Object* o = resolve(a, w[1]);
      if (!o) return;
      std::optional<Vec2> at;
      // The first locator that knows a place for the object wins. Its answer goes through toInput,
      // so locators must answer in pixels from the top-left corner.
      for (auto& loc : locators())
        if ((at = loc(*o))) break;
      if (!at) return fail(a, "\"" + w[1] + "\" has no place on screen to press");
      p = toInput(at->x, at->y);
    }
    InputEvent down{InputEvent::Kind::PointerDown, {}, p, {}, pointer};
    // No pointer motion first: the press lands where it is, as a tap does, and does not turn a
    // view that follows the mouse.
    in.queue(down);
    // The release repeats the same pointer number and position, so it ends this press even if the
    // object moves in between.
    releaseNext_.emplace_back(pointer, p);
  } else if (act == "pad") {
    const std::string& op = w[1];
    // k is the position of the optional ID, which differs by form; without one, controller 1 is
    // meant.
    auto idAt = [&](size_t k) { return w.size() > k ? int(std::stoll(w[k])) : 1; };
    if (op == "add") in.queue({InputEvent::Kind::PadAdded, "Script controller", {}, {}, idAt(2)});
    if (op == "remove") in.queue({InputEvent::Kind::PadRemoved, {}, {}, {}, idAt(2)});
    if (op == "down" || op == "tap")
      in.queue({InputEvent::Kind::PadButtonDown, w[2], {}, {}, idAt(3)});
    if (op == "up") in.queue({InputEvent::Kind::PadButtonUp, w[2], {}, {}, idAt(3)});
    if (op == "tap") padUpNext_.emplace_back(idAt(3), w[2]);
    if (op == "axis") {
      InputEvent e{InputEvent::Kind::PadAxis, w[2], {}, {}, idAt(4)};
      e.delta.x = std::stof(w[3]);
      in.queue(e);
    }
  } else if (act == "pointer") {
    Vec2 p = toInput(std::stod(w[2]), std::stod(w[3]));
    auto kind = w[1] == "down" ? InputEvent::Kind::PointerDown
                : w[1] == "up" ? InputEvent::Kind::PointerUp
                               : InputEvent::Kind::PointerMove;
    in.queue({kind, {}, p});
  } else if (act == "invoke") {
    Object* o = resolve(a, w[1]);
    if (!o) return;
    std::string op = w[2], type;
    // Splits at the first dot: "MainMenu.Open" gives type "MainMenu" and operation "Open". Without
    // a dot, type stays empty and every component is considered.
    if (auto dot = op.find('.'); dot != std::string::npos) {
      type = op.substr(0, dot);
      op = op.substr(dot + 1);
    }
    // A quoted argument is always a string.
    Value arg;
    if (w.size() == 4) arg = parseArg(w[3], a.quoted[3]);
    for (const auto& c : o->components()) {
      if (!type.empty() && c->typeName() != type) continue;
      const OperationTable* ops = c->operations();
      if (!ops || !ops->find(op)) continue;
      std::string error;
      // The first component that offers the operation gets the call and ends the search, even if
      // the call fails; later components are not tried.
      if (!c->call(op, arg, error)) fail(a, error);
      return;
    }
    fail(a, "\"" + w[1] + "\" has no behaviour " + (type.empty() ? "" : "of type " + type + " ") +
                "offering \"" + op + "\"");
  } else if (act == "set") {
    KeyValueStore& s = eng.store();
    if (w[1] == "int") s.setInt(w[2], int(std::stoll(w[3])));
    if (w[1] == "float") s.setFloat(w[2], std::stof(w[3]));
    if (w[1] == "string") s.setString(w[2], w[3]);
  } else if (act == "print") {
    KeyValueStore& s = eng.store();
    out_ << w[2] << " = ";
    if (w[1] == "int") out_ << s.getInt(w[2]);
    if (w[1] == "float") out_ << fmt::format("{}", s.getFloat(w[2]));
    if (w[1] == "string") out_ << '"' << s.getString(w[2]) << '"';
    out_ << "\n";
  } else if (act == "check") {
    KeyValueStore& s = eng.store();
    if (w[1] == "int" && s.getInt(w[2]) != std::stoll(w[3]))
      fail(a, fmt::format("{} is {}, expected {}", w[2], s.getInt(w[2]), w[3]));
    // The tolerance is needed because a stored float seldom equals the double parsed from the same
    // text: 0.1 as a float is off by about 1.5e-9.
    if (w[1] == "float" && std::fabs(s.getFloat(w[2]) - std::stod(w[3])) > 1e-4)
      fail(a, fmt::format("{} is {}, expected {}", w[2], s.getFloat(w[2]), w[3]));
    if (w[1] == "string" && s.getString(w[2]) != w[3])
      fail(a, fmt::format("{} is \"{}\", expected \"{}\"", w[2], s.getString(w[2]), w[3]));
    if (w[1] == "active") {
      Object* o = resolve(a, w[2]);
      if (o && o->activeSelf() != (w[3] == "1"))
        fail(a, fmt::format("\"{}\" is {}", w[2], o->activeSelf() ? "active" : "inactive"));
    }
    if (w[1] == "dump") {
      Object* o = resolve(a, w[2]);
      if (!o) return;
      std::ostringstream lines;
      eng.dumpObject(lines, *o, 0, false);
      std::string mine = lines.str();
      if (mine.find(w[3]) == std::string::npos)
        fail(a, "\"" + w[2] + "\" does not show \"" + w[3] + "\"; it shows:\n" + mine);
    }
  } else if (act == "dump") {
    eng.dump(out_);
  } else if (act == "screenshot") {
    // Keeps a pointer to the action for error messages, so script_.actions must not be changed or
    // moved before onEndFrame has used it.
    pendingShots_.emplace_back(&a, w[1]);
  } else if (act == "expect") {
    if (!log_.contains(w[1])) fail(a, "no log line with \"" + w[1] + "\" by now");
  } else if (act == "reject") {
    // Judges only what has been logged up to this moment; a matching line that appears later does
    // not fail it.
    if (log_.contains(w[1])) fail(a, "a log line with \"" + w[1] + "\" appeared");
  } else if (act == "quit") {
    // The loop in onInput still runs other actions due this frame. Checks timed for later are
    // reported by finish.
    eng.app().quit();
  }
}

void ScriptPlayer::onEndFrame() {
  // Screenshots wait until the frame is drawn.
  for (auto& [a, path] : pendingShots_) {
    auto shot = screenshotter();
    std::string error;
    if (!shot)
      fail(*a, "screenshots need drawing, which this run does not have");
    else if (!shot(path, error))
      fail(*a, "screenshot \"" + path + "\" failed: " + error);
    else
      out_ << "screenshot " << path << "\n";
  }
  pendingShots_.clear();
}

// Skipped actions that only drive the scene pass silently. The cursor ends past the last action,
// so done() is true afterwards and a second call adds nothing.
void ScriptPlayer::finish() {
  for (; next_ < script_.actions.size(); ++next_) {
    const ScriptAction& a = script_.actions[next_];
    const std::string& act = a.words[0];
    if (act == "expect" || act == "check" || act == "reject" || act == "screenshot")
      fail(a, "the run ended before this line's time");
  }
}

}  // namespace engine::runner
