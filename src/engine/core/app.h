// Application services: quitting, frame-rate target, screen size, cursor, links, data folder.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Application {
 public:
  // Asks the run to end after the current frame.
  void quit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }
  void clearQuit() { quitRequested_ = false; }

  // Frames per second the desktop backend paces to; -1 for as fast as possible.
  int targetFrameRate() const { return targetFrameRate_; }
  void setTargetFrameRate(int fps);

  // Drawable size [pixels]; set by the platform backend.
  int screenWidth() const { return width_; }
  int screenHeight() const { return height_; }
  void setScreenSize(int w, int h);

  bool cursorLocked = false;
  bool cursorVisible = true;
  // Something outside the game covers it (a full-screen ad), as when a phone puts the game in
  // the background: scaled time stands still while real time goes on. Set by that module.
  bool interrupted = false;

  // The application's package identifier (store links use it).
  std::string packageId = "com.dinohunt.game";

  // Opens an http, https or store ("market://") link through the system opener, without a
  // shell. Anything else (other schemes, control characters, spaces) is refused with a log line.
  // Returns whether the link was passed on.
  bool openUrl(std::string_view url);
  // Whether openUrl would accept the link.
  static bool isSafeUrl(std::string_view url);
  // How links are opened: by default the system opener (xdg-open); headless runs and tests
  // record them instead. Links passed on are also kept in openedUrls.
  std::function<void(const std::string&)> urlOpener;
  std::vector<std::string> openedUrls;

  // The per-user folder for persistent files (created when first asked for).
  const std::filesystem::path& persistentDataPath() const { return dataPath_; }
  void setPersistentDataPath(std::filesystem::path p) { dataPath_ = std::move(p); }
  // $XDG_DATA_HOME/dinohunt, else ~/.local/share/dinohunt.
  static std::filesystem::path defaultDataPath();

  // The folder of the running executable; empty when the system cannot tell.
  static std::filesystem::path executableDir();
  // A file installed with the game, found relative to the executable (never the source tree):
  // <executable dir>/../share/dinohunt/<relative>; nothing when it is not there.
  static std::optional<std::filesystem::path> installedFile(std::string_view relative);

 private:
  bool quitRequested_ = false;
  int targetFrameRate_ = -1;
  int width_ = 1280, height_ = 720;
  std::filesystem::path dataPath_ = defaultDataPath();
};

// Opens a link with the desktop's opener (xdg-open), without a shell.
void openWithSystem(const std::string& url);

}  // namespace engine
