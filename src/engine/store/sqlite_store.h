// The durable key-value store: one SQLite database in the persistent data folder, read through
// an in-process cache.
//
//   <data>/settings.db          the store (WAL journal: settings.db-wal, settings.db-shm)
//   <data>/settings.db.backup   copy taken at each clean start that has values to keep
//   <data>/settings.db.damaged-YYYYMMDD-HHMMSS   a store that failed its check, kept as found
//   <data>/settings.db.backup.damaged-...        a backup that failed its check, kept as found
//
// Opening: a store that was expected (a backup is there) but is missing or empty, or a file
// that is not this store's (a foreign schema), is replaced by the backup; values of a form this
// store does not write are taken from the backup. The backup is refreshed at each clean start,
// but never by a store holding fewer keys than it unless keys were deleted since (the file's
// user_version records a deletion until the next backup); start() tells what was found.
//
// Every write is in the database once the call returns (inside a batch: once the outermost
// batch returns), synced to the device with synchronous=FULL by default. Reads never touch the
// file. When the folder cannot be used, or a write fails later (full disk), the store keeps
// serving the session from its cache: inMemoryOnly() turns true and problem() says why; the
// error is logged once.
//
// Only the main thread uses a store, and one store at a time uses a folder: the store trusts its
// cache (a write of the value it already holds is skipped).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/core/store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace engine {
class Engine;
}

namespace engine::storage {

// How far a returned write is protected.
enum class Sync {
  Normal,  // against a crash of the game, not against power loss or an OS crash (WAL synced at
           // checkpoints only)
  Full,    // against power loss too: the WAL is synced at every commit
};

struct StoreOptions {
  Sync sync = Sync::Full;
  // Upper bound of the database file [pages]; 0 for none. Tests play a full disk with it.
  int64_t maxPages = 0;
};

class SqliteStore final : public KeyValueStore {
 public:
  static constexpr const char* kFileName = "settings.db";
  static constexpr const char* kBackupSuffix = ".backup";
  static constexpr const char* kDamagedInfix = ".damaged-";

  // Opens (creating when needed) the store in `dataDir`. Never fails: a folder that cannot be
  // used leaves an in-memory store with problem() set and an error logged.
  explicit SqliteStore(const std::filesystem::path& dataDir, StoreOptions options = {});
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  int getInt(std::string_view key, int fallback = 0) const override;
  float getFloat(std::string_view key, float fallback = 0.0f) const override;
  std::string getString(std::string_view key, std::string_view fallback = {}) const override;
  bool hasKey(std::string_view key) const override;
  void setInt(std::string_view key, int value) override;
  void setFloat(std::string_view key, float value) override;
  void setString(std::string_view key, std::string_view value) override;
  void deleteKey(std::string_view key) override;
  void deleteAll() override;
  // Moves the journal's content into the database file (each write is already durable).
  void save() override;
  // Nested batches join the outer one; a batch whose function throws leaves nothing written
  // (neither in the file nor in the cache) and the exception goes on to the caller.
  void batch(const std::function<void()>& writes) override;
  bool inMemoryOnly() const override { return db_ == nullptr; }
  std::string problem() const override { return problem_; }
  StoreStart start() const override { return start_; }

  // The database file ("" when the folder could not be used).
  const std::filesystem::path& file() const { return file_; }
  // Where a damaged database found at opening was moved ("" when none was).
  const std::filesystem::path& movedAside() const { return movedAside_; }
  // Whether the values come from the backup because the database was damaged.
  bool restoredFromBackup() const { return restored_; }

  // Runs SQLite's integrity check on a database file without changing it: "ok", or what it
  // found.
  static std::string checkIntegrity(const std::filesystem::path& file);

 private:
  using Value = std::variant<int, float, std::string>;
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept {
      return std::hash<std::string_view>{}(s);
    }
  };
  using Cache = std::unordered_map<std::string, Value, Hash, std::equal_to<>>;
  struct StmtDeleter {
    void operator()(sqlite3_stmt* s) const;
  };
  using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;
  struct Undo {
    std::string key;
    bool present;
    Value value;
  };

  void open(const std::filesystem::path& dataDir);
  bool configure(std::string& why);
  void takeBackup();
  bool backupHoldsMore(const std::filesystem::path& backup, std::string& reason);
  bool moveAside(const std::string& finding);
  bool moveAsidePath(const std::filesystem::path& file, const std::string& finding,
                     std::filesystem::path& target, std::string& why);
  void restoreBackup();
  void repairUnreadable(const std::vector<std::string>& keys);
  void markDeletion();
  void goInMemory(const std::string& why);
  void closeDb();

  // Cache changes record what they replace while a batch is open.
  void remember(std::string_view key);
  void put(std::string_view key, Value value);
  bool step(sqlite3_stmt* s, const char* what);
  bool run(sqlite3_stmt* s, const char* what);

  StoreOptions options_;
  std::filesystem::path file_;
  std::filesystem::path movedAside_;
  bool restored_ = false;
  StoreStart start_ = StoreStart::Opened;
  bool keepBackup_ = false;      // a damaged backup could not be moved aside: leave it alone
  bool deletionMarked_ = false;  // the file's user_version says keys were deleted
  std::string problem_;
  sqlite3* db_ = nullptr;
  Stmt upsert_, remove_, removeAll_, savepoint_, release_, rollbackTo_;
  Cache cache_;
  int batchDepth_ = 0;
  std::vector<Undo> undo_;
};

// Opens the store in `dataDir` and gives it to the engine. Always true: a store that cannot use
// its folder still serves the session from memory (and has logged why). A runner set-up step.
bool install(Engine& engine, const std::filesystem::path& dataDir);

}  // namespace engine::storage
