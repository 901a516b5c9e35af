// The engine log: plain text lines at three levels. Every line goes to each registered sink;
// by default one sink writes to standard error. Tests and the automation script add sinks to
// see what was logged.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

const char* logLevelName(LogLevel level);

namespace log {

using Sink = std::function<void(LogLevel, std::string_view)>;

// Writes one line to every sink. Safe from any thread; sinks run under the log's lock.
void write(LogLevel level, std::string_view text);

// Adds a sink and returns its id for removeSink.
int addSink(Sink sink);
void removeSink(int id);
// Turns the standard-error sink on or off (on at start; DH_LOG_QUIET=1 starts it off).
void setStderrEnabled(bool enabled);
// Lowest level the standard-error sink prints (other sinks see every line).
void setStderrLevel(LogLevel level);

template <typename... Args>
void info(fmt::format_string<Args...> f, Args&&... args) {
  write(LogLevel::Info, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void warn(fmt::format_string<Args...> f, Args&&... args) {
  write(LogLevel::Warning, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void error(fmt::format_string<Args...> f, Args&&... args) {
  write(LogLevel::Error, fmt::format(f, std::forward<Args>(args)...));
}

// Logs the exception being handled as an error, "context: message" ("context" alone for one
// that is not a std::exception). Called only inside a catch block.
void caught(std::string_view context);

// Runs `fn`; an exception it throws goes no further: caught() logs it with `context` (text, or
// a callable that makes the text, called only then). Returns whether `fn` returned normally.
template <typename Fn, typename Context>
bool guarded(Fn&& fn, Context&& context) {
  try {
    std::forward<Fn>(fn)();
    return true;
  } catch (...) {
    if constexpr (std::is_convertible_v<Context, std::string_view>)
      caught(context);
    else
      caught(context());
  }
  return false;
}

}  // namespace log

// Records every line logged while it lives (for tests and the script's expectations).
class LogCapture {
 public:
  struct Line {
    LogLevel level;
    std::string text;
  };
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Line> lines() const;
  // Whether any line contains `text`.
  bool contains(std::string_view text) const;
  // How many lines contain `text`.
  int count(std::string_view text) const;
  // Lines at `level` or above.
  int countAtLeast(LogLevel level) const;
  void clear();
  // Every line, one per row, with its level name.
  std::string text() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
  int sinkId_ = -1;
};

}  // namespace engine
