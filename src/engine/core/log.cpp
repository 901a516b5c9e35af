/*
 * Sends each log line to standard error, subject to a switch and a lowest level, and then to the
 * registered sinks, all under one process-wide lock. LogCapture is such a sink: it registers
 * itself on construction and stores the lines behind its own mutex. A logging thread takes the
 * log's lock first and the capture's second, while the capture's readers take only the second.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace engine {

const char* logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
  }
  return "?";
}

namespace log {
namespace {

struct State {
  // Recursive because sinks run with it held: a sink that logs or changes the sink list locks it
  // again on the same thread.
  std::recursive_mutex mutex;
  std::vector<std::pair<int, Sink>> sinks;
  int nextId = 1;
  bool stderrOn = [] {
    const char* q = std::getenv("DH_LOG_QUIET");
    return !(q && std::strcmp(q, "1") == 0);
  }();
  LogLevel stderrLevel = LogLevel::Info;
};

State& state() {
  static State* s = new State();  // never destroyed: threads may log during exit
  return *s;
}

}  // namespace

void caught(std::string_view context) {
  try {
    // Rethrows to recover the exception's type; with none being handled this would call
    // std::terminate.
    throw;
  } catch (const std::exception& e) {
    error("{}: {}", context, e.what());
  } catch (...) {
    error("{}", context);
  }
}

void write(LogLevel level, std::string_view text) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.stderrOn && level >= s.stderrLevel) {
    std::fprintf(stderr, "[%s] %.*s\n", logLevelName(level), int(text.size()), text.data());
  }
  // A sink may add or remove sinks; iterate over a copy of the list.
  auto sinks = s.sinks;
  // Because of the copy, a sink removed by an earlier one still gets this line.
  for (auto& [id, sink] : sinks) sink(level, text);
}

int addSink(Sink sink) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  int id = s.nextId++;
  s.sinks.emplace_back(id, std::move(sink));
  return id;
}

void removeSink(int id) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.sinks, [id](const auto& e) { return e.first == id; });
}

void setStderrEnabled(bool enabled) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.stderrOn = enabled;
}

void setStderrLevel(LogLevel level) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.stderrLevel = level;
}

}  // namespace log

LogCapture::LogCapture() {
  sinkId_ = log::addSink([this](LogLevel level, std::string_view text) {
    std::lock_guard lock(mutex_);
    lines_.push_back({level, std::string(text)});
  });
}

// Removal waits for the log's lock, so a line being delivered on another thread finishes before
// lines_ and mutex_ go away.
LogCapture::~LogCapture() {
  log::removeSink(sinkId_);
}

std::vector<LogCapture::Line> LogCapture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

// Takes no lock itself: count() locks mutex_, which is not recursive. Empty text matches every
// line.
bool LogCapture::contains(std::string_view text) const {
  return count(text) > 0;
}

int LogCapture::count(std::string_view text) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto& l : lines_)
    if (l.text.find(text) != std::string::npos) ++n;
  return n;
}

int LogCapture::countAtLeast(LogLevel level) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto& l : lines_)
    if (l.level >= level) ++n;
  return n;
}

void LogCapture::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

std::string LogCapture::text() const {
  std::lock_guard lock(mutex_);
  std::string out;
  for (const auto& l : lines_) {
    out += logLevelName(l.level);
    out += ": ";
    out += l.text;
    out += '\n';
  }
  return out;
}

}  // namespace engine
