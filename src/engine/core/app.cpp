#include "engine/core/app.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include "engine/core/log.h"

extern char** environ;

namespace engine {

void Application::setTargetFrameRate(int fps) {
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

bool Application::openUrl(std::string_view url) {
  if (!isSafeUrl(url)) {
    log::error("Refused to open link \"{}\": only http, https and market links are opened",
               url.substr(0, 200));
    return false;
  }
  std::string u(url);
  openedUrls.push_back(u);
  if (urlOpener) urlOpener(u);
  return true;
}

std::filesystem::path Application::defaultDataPath() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return std::filesystem::path(xdg) / "dinohunt";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::filesystem::path(home) / ".local" / "share" / "dinohunt";
  return std::filesystem::temp_directory_path() / "dinohunt";
}

std::filesystem::path Application::executableDir() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

std::optional<std::filesystem::path> Application::installedFile(std::string_view relative) {
  const std::filesystem::path dir = executableDir();
  if (dir.empty()) return std::nullopt;
  std::filesystem::path p = dir.parent_path() / "share" / "dinohunt" / relative;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(p, ec)) return std::nullopt;
  return p;
}

void openWithSystem(const std::string& url) {
  // The link goes to the opener as one argument: no shell ever sees it.
  pid_t pid = 0;
  char arg0[] = "xdg-open";
  std::string copy = url;
  char* argv[] = {arg0, copy.data(), nullptr};
  int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
  if (rc != 0) {
    log::error("Could not start xdg-open for \"{}\" (error {})", url, rc);
    return;
  }
  log::info("Link opened: {}", url);
  // Reap without blocking the frame for long: the opener returns at once.
  int status = 0;
  waitpid(pid, &status, WNOHANG);
}

}  // namespace engine
