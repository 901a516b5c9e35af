// Sections: file helpers; load; save.
#include "state/LevelFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "state/Nrbf.h"

namespace state {

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------
// File helpers (POSIX: the flushes and the atomic rename are what this file is for)
// ---------------------------------------------------------------------------------------------
std::string lastError() {
  return std::strerror(errno);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now; false (errno set) when the close reports an error.
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

enum class ReadStatus { Ok, Missing, Failed };

ReadStatus readFile(const fs::path& p, std::vector<uint8_t>& out, std::string& error) {
  Fd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return ReadStatus::Missing;
    error = lastError();
    return ReadStatus::Failed;
  }
  out.clear();
  uint8_t buf[4096];
  while (true) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = lastError();
      return ReadStatus::Failed;
    }
    if (n == 0) break;
    if (out.size() + size_t(n) > LevelFile::kMaxBytes) {
      error = "larger than " + std::to_string(LevelFile::kMaxBytes) + " bytes";
      return ReadStatus::Failed;
    }
    out.insert(out.end(), buf, buf + n);
  }
  return ReadStatus::Ok;
}

bool writeAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

bool syncFolder(const fs::path& folder) {
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

// Renames an unusable file to the first free "<name>.bad", "<name>.bad.2", ...; returns the new
// path, or empty when the rename failed (logged).
fs::path setAside(const fs::path& p) {
  for (int i = 1; i < 1000; ++i) {
    fs::path target = p;
    target += i == 1 ? std::string(".bad") : ".bad." + std::to_string(i);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec))) continue;
    if (::rename(p.c_str(), target.c_str()) == 0) return target;
    engine::log::error("Level file: could not set {} aside: {}", p.string(), lastError());
    return {};
  }
  engine::log::error("Level file: could not set {} aside: too many earlier copies", p.string());
  return {};
}

}  // namespace

LevelFile::LevelFile(fs::path folder) : folder_(std::move(folder)) {
  path_ = folder_ / std::string(kFileName);
}

fs::path LevelFile::backupPath() const {
  fs::path p = path_;
  p += ".bak";
  return p;
}

// ---------------------------------------------------------------------------------------------
// Load
// ---------------------------------------------------------------------------------------------
LevelFile::Loaded LevelFile::load() const {
  Loaded result;
  for (Source source : {Source::File, Source::Backup}) {
    const fs::path p = source == Source::File ? path_ : backupPath();
    std::vector<uint8_t> bytes;
    std::string error;
    ReadStatus status = readFile(p, bytes, error);
    if (status == ReadStatus::Missing) {
      // No file is a first run, whatever backup is left: unless a save was cut short between
      // its flushed temporary file and the rename, which is then finished.
      if (source == Source::File && !result.problem) return finishCutShortSave();
      continue;
    }
    if (status == ReadStatus::Ok) {
      nrbf::DecodeResult decoded = nrbf::decode(bytes);
      if (decoded) {
        if (source == Source::Backup) {
          engine::log::warn("Level file: using the backup {}", p.string());
          // Back in place, so that the next load reads it as the file.
          save(*decoded.data);
        }
        result.data = std::move(decoded.data);
        result.source = source;
        return result;
      }
      error = decoded.error;
    }
    result.problem = true;
    fs::path aside = setAside(p);
    engine::log::error("Level file: {} cannot be read ({}){}", p.string(), error,
                       aside.empty() ? std::string() : "; kept as " + aside.filename().string());
  }
  return result;
}

std::optional<LevelData> LevelFile::peek() const {
  std::vector<uint8_t> bytes;
  std::string error;
  if (readFile(path_, bytes, error) != ReadStatus::Ok) return std::nullopt;
  nrbf::DecodeResult decoded = nrbf::decode(bytes);
  return decoded ? std::move(decoded.data) : std::nullopt;
}

LevelFile::Loaded LevelFile::finishCutShortSave() const {
  Loaded result;
  fs::path tmp = path_;
  tmp += ".tmp";
  std::vector<uint8_t> bytes;
  std::string error;
  if (readFile(tmp, bytes, error) != ReadStatus::Ok) return result;
  nrbf::DecodeResult decoded = nrbf::decode(bytes);
  if (!decoded) return result;  // torn: the save never got as far as its flush
  if (::rename(tmp.c_str(), path_.c_str()) != 0) {
    engine::log::error("Level file: could not finish the save cut short in {}: {}", tmp.string(),
                       lastError());
  } else {
    syncFolder(folder_);
    engine::log::warn("Level file: finished a save that was cut short ({})", tmp.string());
  }
  result.data = std::move(decoded.data);
  result.source = Source::File;
  return result;
}

// ---------------------------------------------------------------------------------------------
// Save
// ---------------------------------------------------------------------------------------------
bool LevelFile::save(const LevelData& data) const {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) {
    engine::log::error("Level file: cannot create the folder {}: {}", folder_.string(),
                       ec.message());
    return false;
  }
  const std::vector<uint8_t> bytes = nrbf::encode(data);
  fs::path tmp = path_;
  tmp += ".tmp";
  auto fail = [&](std::string_view step) {
    std::string why = lastError();
    ::unlink(tmp.c_str());
    engine::log::error("Level file: saving {} failed ({}: {})", path_.string(), step, why);
    return false;
  };

  {
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) return fail("create");
    if (!writeAll(fd.get(), bytes)) return fail("write");
    if (::fsync(fd.get()) != 0) return fail("flush");
    if (!fd.close()) return fail("close");
  }

  // Keep the file being replaced as the backup: link it under a temporary name and rename that
  // over the old backup, so both names stay valid at every moment.
  const fs::path bak = backupPath();
  fs::path bakTmp = bak;
  bakTmp += ".tmp";
  ::unlink(bakTmp.c_str());
  // A backup that cannot be kept costs the backup, never the save.
  auto backupFailed = [&] {
    engine::log::error("Level file: could not keep the previous file as {} ({}); saving anyway",
                       bak.string(), lastError());
  };
  if (::link(path_.c_str(), bakTmp.c_str()) == 0) {
    if (::rename(bakTmp.c_str(), bak.c_str()) != 0) {
      backupFailed();
      ::unlink(bakTmp.c_str());
    }
  } else if (errno != ENOENT) {
    // No hard links here: move the old file instead (a load that finds the file missing
    // finishes the save from the flushed temporary file).
    if (::rename(path_.c_str(), bak.c_str()) != 0 && errno != ENOENT) backupFailed();
  }

  if (::rename(tmp.c_str(), path_.c_str()) != 0) return fail("rename");
  if (!syncFolder(folder_)) {
    engine::log::error("Level file: flushing the folder {} failed: {}", folder_.string(),
                       lastError());
    return false;
  }
  return true;
}

}  // namespace state
