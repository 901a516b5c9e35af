// The level-unlock file "dinogame.dat" in a folder (the app's persistent data folder).
//
// save() never leaves a torn file: the stream goes to "dinogame.dat.tmp", which is flushed to
// the disk and renamed over "dinogame.dat"; the folder is flushed after the rename. The file
// being replaced stays as "dinogame.dat.bak" (a second link to it, so "dinogame.dat" itself is
// never missing; where the file system has no links it is renamed instead).
//
// load() reads "dinogame.dat". A missing file is a first run (a backup left beside it is not
// brought back), unless a save was cut short before its rename: a temporary file that decodes
// in full then finishes that save. A file that is there but cannot be read or decoded is set
// aside under a new name ("dinogame.dat.bad", then ".bad.2", ...), never deleted, with an error
// line, and the backup is used (and put back in the file's place). A backup that cannot be
// kept while saving is logged; the new file still goes in place. Bytes after the end of the stream
// are ignored, so files that an older build rewrote in place (leaving a longer earlier stream's
// tail) load as well.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "state/LevelData.h"

namespace state {

class LevelFile {
 public:
  static constexpr std::string_view kFileName = "dinogame.dat";
  // Larger files are refused rather than read (a real one is a few hundred bytes).
  static constexpr size_t kMaxBytes = size_t(1) << 24;

  explicit LevelFile(std::filesystem::path folder);

  const std::filesystem::path& folder() const { return folder_; }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path backupPath() const;

  enum class Source { None, File, Backup };
  struct Loaded {
    std::optional<LevelData> data;  // absent: no usable file
    Source source = Source::None;
    bool problem = false;  // something was there that could not be used (and was logged)
  };
  Loaded load() const;
  // The record in the file itself, without any of load()'s recovery and without changing
  // anything; absent when it is missing or cannot be read.
  std::optional<LevelData> peek() const;

  // Writes `data` as described above, creating the folder when it is missing. On failure logs
  // an error, leaves the previous file in place and returns false.
  bool save(const LevelData& data) const;

 private:
  Loaded finishCutShortSave() const;

  std::filesystem::path folder_;
  std::filesystem::path path_;
};

}  // namespace state
