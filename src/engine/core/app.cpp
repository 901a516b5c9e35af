/*
 * Holds the application's checked settings, its link handling and its folder lookup. openUrl()
 * filters a link, records it and hands it to the installed opener; refused links go to
 * LinkFailures, whose running count also tells openUrl() whether the opener failed at once.
 * openWithSystem() starts xdg-open as a child process and waits for it on a separate thread, so a
 * failure there can surface long after the call has returned. The path functions build on each
 * other and pass an empty path on when a step fails.
 */
#include "engine/core/app.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "engine/core/log.h"

extern char** environ;

namespace engine {

void Application::setTargetFrameRate(int fps) {
  // Positive rates and -1 are accepted; 0 and anything below -1 leave the old value in place.
  if (fps == 0 || fps < -1) {
    log::warn("Application: target frame rate {} is not valid; keeping {}", fps, targetFrameRate_);
    return;
  }
  targetFrameRate_ = fps;
}

void Application::setScreenSize(int w, int h) {
  if (w <= 0 || h <= 0) {
    log::warn("Application: ignoring screen size {}x{}", w, h);
    return;
  }
  width_ = w;
  height_ = h;
}

bool Application::isSafeUrl(std::string_view url) {
  if (url.size() > 2048) return false;
  for (char c : url) {
    // Where char is signed, bytes from 0x80 up would be negative and be refused as control
    // characters without this cast.
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f || c == '"' || c == '\'' || c == '`' || c == '\\') return false;
  }
  auto starts = [&](std::string_view p) {
    if (url.size() <= p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
    return true;
  };
  return starts("https://") || starts("http://") || starts("market://");
}

void LinkFailures::report(const std::string& url) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.push_back(url);
  // The count only grows: take() empties the list but leaves the count alone, so before-and-after
  // comparisons still work.
  ++count_;
}

std::vector<std::string> LinkFailures::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(pending_, {});
}

size_t LinkFailures::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

std::string escapeForLog(std::string_view text, size_t limit) {
  std::string out;
  // The limit counts input bytes, so the escaped text can be longer: a control byte such as 0x01
  // becomes four characters.
  for (unsigned char c : text.substr(0, limit)) {
    if (c == '\\' || c == '"')
      out += {'\\', char(c)};
    else if (c == '\n')
      out += "\\n";
    else if (c < 0x20 || c == 0x7f)
      out += fmt::format("\\x{:02x}", c);
    else
      out += char(c);
  }
  if (text.size() > limit) out += "...";
  return out;
}

bool Application::openUrl(std::string_view url) {
  if (!isSafeUrl(url)) {
    log::error("Refused to open link \"{}\": only http, https and market links are opened",
               escapeForLog(url));
    linkFailures_->report(std::string(url));
    return false;
  }
  std::string u(url);
  openedUrls.push_back(u);
  // A changed count means that a failure was reported during the call. With no opener set nothing
  // changes, and the result is true.
  const size_t before = linkFailures_->count();
  if (urlOpener) urlOpener(u);
  // An opener that could not start says so before it returns.
  return linkFailures_->count() == before;
}

std::filesystem::path Application::persistentDataPath() const {
  return dataPath_.empty() ? defaultDataPath(folderName) : dataPath_;
}

std::filesystem::path Application::defaultDataPath(std::string_view folder) {
  // Without a folder name the result is empty, not the parent directory shared with other
  // programs.
  if (folder.empty()) return {};
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Only an absolute XDG_DATA_HOME is used; a relative one falls through to HOME.
  if (xdg && *xdg == '/') return std::filesystem::path(xdg) / folder;
  const char* home = std::getenv("HOME");
  if (home && *home) return std::filesystem::path(home) / ".local" / "share" / folder;
  return std::filesystem::temp_directory_path() / folder;
}

std::filesystem::path Application::executableDir() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

std::filesystem::path Application::installedFolder() const {
  const std::filesystem::path dir = executableDir();
  if (dir.empty() || folderName.empty()) return {};
  // The share folder sits beside the executable's own: /opt/game/bin/app leads to /opt/game/share
  // plus the folder name.
  return dir.parent_path() / "share" / folderName;
}

std::optional<std::filesystem::path> Application::installedFile(std::string_view relative) const {
  const std::filesystem::path folder = installedFolder();
  if (folder.empty()) return std::nullopt;
  std::filesystem::path p = folder / relative;
  std::error_code ec;
  // The error-code overload does not throw, so a missing file, a directory or an unreadable path
  // gives nullopt.
  if (!std::filesystem::is_regular_file(p, ec)) return std::nullopt;
  return p;
}

bool openWithSystem(const std::string& url, std::function<void()> failed) {
  // The link goes to the opener as one argument: no shell ever sees it.
  pid_t pid = 0;
  char arg0[] = "xdg-open";
  std::string copy = url;
  char* argv[] = {arg0, copy.data(), nullptr};
  // posix_spawnp returns the error number itself, which is why rc and not errno goes to strerror.
  int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
  if (rc != 0) {
    log::error("Could not start xdg-open for \"{}\": {}", escapeForLog(url), std::strerror(rc));
    // The failed callback is not run on this path; the caller learns of it from the result alone.
    return false;
  }
  log::info("Link passed to xdg-open: {}", escapeForLog(url));
  // The opener may take a while (it starts a browser); its end is awaited off the main thread,
  // which also reaps it.
  std::thread([pid, url, failed = std::move(failed)] {
    // The link and the callback are captured by value, because this detached thread can outlive
    // the call that started it.
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so EINTR means waiting again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    log::error("xdg-open could not open \"{}\" ({} {})", escapeForLog(url),
               WIFEXITED(status) ? "exit status" : "signal",
               WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
    // Runs on the waiting thread, so the callback must be fit to run off the main thread.
    if (failed) failed();
  }).detach();
  return true;
}

}  // namespace engine
