// Application services: quitting, frame-rate target, screen size, cursor, links, the program's
// names and folders.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Links that could not be opened, as the opener reports them (from any thread: the system
// opener's outcome is known only once its process ends).
class LinkFailures {
 public:
  void report(const std::string& url);
  // The links reported since the last call (main thread).
  std::vector<std::string> take();
  // How many were reported in all.
  size_t count() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> pending_;
  size_t count_ = 0;
};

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

  // What the program calls itself, given by it at set-up (the engine names no program): the
  // window's title; the name of its folders (the per-user data folder and share/<folderName>
  // beside the executable's folder); its package identifier (store links use it). Without a
  // folder name the program has no folders of its own: no data folder (the store keeps settings
  // in memory and says so) and no installed files.
  std::string title;
  std::string folderName;
  std::string packageId;

  // Opens an http, https or store ("market://") link through the system opener, without a
  // shell. Anything else (other schemes, control characters, spaces) is refused with a log line
  // (the link escaped). Returns whether the link was passed on: false when it was refused or the
  // opener could not start. Every failure, also one found later, goes to linkFailures().
  bool openUrl(std::string_view url);
  // Whether openUrl would accept the link.
  static bool isSafeUrl(std::string_view url);
  // How links are opened: by default the system opener (xdg-open); headless runs and tests
  // record them instead. Links passed on are also kept in openedUrls. An opener that fails
  // reports it to linkFailures() (at once, or later from another thread).
  std::function<void(const std::string&)> urlOpener;
  std::vector<std::string> openedUrls;
  const std::shared_ptr<LinkFailures>& linkFailures() const { return linkFailures_; }

  // The per-user folder for persistent files (made by whoever writes there first): the one set,
  // else defaultDataPath(folderName), worked out when asked for (so after set-up has named the
  // program); empty when neither is there.
  std::filesystem::path persistentDataPath() const;
  void setPersistentDataPath(std::filesystem::path p) { dataPath_ = std::move(p); }
  // $XDG_DATA_HOME/<folder> (an absolute XDG_DATA_HOME only), else $HOME/.local/share/<folder>,
  // else <temp>/<folder>; empty for an empty folder name.
  static std::filesystem::path defaultDataPath(std::string_view folder);

  // The folder of the running executable; empty when the system cannot tell.
  static std::filesystem::path executableDir();
  // The files installed with the program, found from the executable (never the source tree):
  // <executable dir>/../share/<folderName>; empty without a folder name or executable folder.
  std::filesystem::path installedFolder() const;
  // installedFolder()/<relative>; nothing when it is not there.
  std::optional<std::filesystem::path> installedFile(std::string_view relative) const;

 private:
  bool quitRequested_ = false;
  int targetFrameRate_ = -1;
  int width_ = 1280, height_ = 720;
  std::filesystem::path dataPath_;
  std::shared_ptr<LinkFailures> linkFailures_ = std::make_shared<LinkFailures>();
};

// Opens a link with the desktop's opener (xdg-open), without a shell. False when the opener
// cannot be started; when it starts but ends in failure (no browser, for example) `failed`
// runs, on another thread, once it has ended. The opener's process is always reaped.
bool openWithSystem(const std::string& url, std::function<void()> failed = {});

// `text` safe for one log line: control characters, quotes and backslashes escaped, at most
// `limit` bytes of it.
std::string escapeForLog(std::string_view text, size_t limit = 200);

}  // namespace engine
