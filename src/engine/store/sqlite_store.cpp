// Sections: helpers; opening (check, move aside, restore, backup); reads; writes and batches;
// install.
#include "engine/store/sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine::storage {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------------------------
namespace {

// The kind column: what was written, so that a read with another type gets the fallback.
constexpr int kInt = 1;
constexpr int kFloat = 2;  // a NULL value is NaN (SQLite stores NaN as NULL)
constexpr int kString = 3;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS kv("
    "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT ROWID";

bool isDamage(int rc) {
  rc &= 0xff;
  return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

std::string message(sqlite3* db, int rc) {
  return fmt::format("{} (SQLite error {})", db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), rc);
}

// Opens a connection; nullptr (and the reason) when it cannot.
sqlite3* openConnection(const fs::path& file, int flags, std::string& why) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    why = message(db, rc);
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 2000);
  return db;
}

enum class Health { Ok, Damaged, Unusable };

// SQLite's full integrity check (the store is a few pages, so the full check costs no more
// than the quick one would).
Health examine(sqlite3* db, std::string& finding) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr);
  if (rc != SQLITE_OK) {
    finding = message(db, rc);
    sqlite3_finalize(s);
    return isDamage(rc) ? Health::Damaged : Health::Unusable;
  }
  std::vector<std::string> rows;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(s, 0);
    if (rows.size() < 3) rows.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
  }
  if (rc != SQLITE_DONE) finding = message(db, rc);
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) return isDamage(rc) ? Health::Damaged : Health::Unusable;
  if (rows.size() == 1 && rows[0] == "ok") return Health::Ok;
  finding.clear();
  for (const auto& r : rows) finding += (finding.empty() ? "" : "; ") + r;
  for (char& c : finding)
    if (c == '\n') c = ' ';
  if (finding.size() > 300) finding = finding.substr(0, 300) + "...";
  return Health::Damaged;
}

// One value of the kv table as the cache holds it; false for a row this store did not write.
template <typename Value>
bool readRow(sqlite3_stmt* s, Value& out) {
  int kind = sqlite3_column_int(s, 1);
  int type = sqlite3_column_type(s, 2);
  if (kind == kInt && type == SQLITE_INTEGER) {
    sqlite3_int64 v = sqlite3_column_int64(s, 2);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    out = int(v);
    return true;
  }
  if (kind == kFloat && (type == SQLITE_FLOAT || type == SQLITE_INTEGER)) {
    out = float(sqlite3_column_double(s, 2));
    return true;
  }
  if (kind == kFloat && type == SQLITE_NULL) {
    out = std::numeric_limits<float>::quiet_NaN();
    return true;
  }
  if (kind == kString && (type == SQLITE_TEXT || type == SQLITE_BLOB)) {
    const void* p = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(s, 2))
                                        : sqlite3_column_blob(s, 2);
    int n = sqlite3_column_bytes(s, 2);
    out = std::string(p ? static_cast<const char*>(p) : "", size_t(n));
    return true;
  }
  return false;
}

// Reads every row into `cache`; SQLITE_OK or the failing code. The keys of rows this store
// did not write (another type, a value out of range) go to `skippedKeys` when it is given.
template <typename Cache>
int loadRows(sqlite3* db, Cache& cache, std::string& why,
             std::vector<std::string>* skippedKeys = nullptr) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT key, kind, value FROM kv", -1, &s, nullptr);
  if (rc != SQLITE_OK) {
    why = message(db, rc);
    sqlite3_finalize(s);
    return rc;
  }
  int skipped = 0;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    const void* k = sqlite3_column_blob(s, 0);
    std::string key(k ? static_cast<const char*>(k) : "", size_t(sqlite3_column_bytes(s, 0)));
    typename Cache::mapped_type v;
    if (readRow(s, v)) {
      cache.insert_or_assign(std::move(key), std::move(v));
    } else {
      ++skipped;
      if (skippedKeys) skippedKeys->push_back(std::move(key));
    }
  }
  if (rc != SQLITE_DONE) why = message(db, rc);
  sqlite3_finalize(s);
  if (skipped) log::warn("Settings store: skipped {} stored values of an unknown form", skipped);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Equal in type and value; floats bit for bit (so -0.0 is not 0.0, and NaN is never equal).
template <typename Value>
bool sameValue(const Value& a, const Value& b) {
  if (a.index() != b.index()) return false;
  if (const float* f = std::get_if<float>(&a)) {
    float g = std::get<float>(b);
    return !std::isnan(*f) && std::memcmp(f, &g, sizeof g) == 0;
  }
  return a == b;
}

// Binds text by length: an empty view may have no data pointer, which SQLite would bind as NULL.
int bindText(sqlite3_stmt* s, int index, std::string_view text) {
  return sqlite3_bind_text64(s, index, text.empty() ? "" : text.data(), text.size(), SQLITE_STATIC,
                             SQLITE_UTF8);
}

// Copies database `from` into `to` with the online backup API.
int copyDatabase(sqlite3* from, sqlite3* to) {
  sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
  if (!b) return sqlite3_errcode(to);
  int rc = sqlite3_backup_step(b, -1);
  int done = sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE) return rc == SQLITE_OK ? SQLITE_ERROR : rc;
  return done;
}

bool syncFile(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

void syncFolder(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The database file and the journal files SQLite may leave beside it.
void removeDatabaseFiles(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
  for (const char* part : {"-wal", "-shm", "-journal"}) {
    fs::path p = file;
    p += part;
    fs::remove(p, ec);
  }
}

enum class Content { Empty, Ours, Foreign };

// Whether a sound database holds this store's table: Empty when it holds no table at all (a
// new or zero-length file), Foreign (with what it holds in `what`) when it holds others.
Content classify(sqlite3* db, std::string& what) {
  sqlite3_stmt* s = nullptr;
  int columns = 0;
  if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info('kv')", -1, &s, nullptr) ==
      SQLITE_OK) {
    while (sqlite3_step(s) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(s, 0);
      std::string_view name = t ? reinterpret_cast<const char*>(t) : "";
      if (name == "key" || name == "kind" || name == "value") ++columns;
    }
  }
  sqlite3_finalize(s);
  if (columns == 3) return Content::Ours;
  std::vector<std::string> tables;
  if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &s,
                         nullptr) == SQLITE_OK) {
    while (sqlite3_step(s) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(s, 0);
      if (tables.size() < 5) tables.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
    }
  }
  sqlite3_finalize(s);
  if (tables.empty()) return Content::Empty;
  what = "tables";
  for (auto& t : tables) {
    for (char& c : t)
      if (std::iscntrl(static_cast<unsigned char>(c))) c = '?';
    what += " \"" + t.substr(0, 40) + "\"";
  }
  return Content::Foreign;
}

int userVersion(sqlite3* db) {
  sqlite3_stmt* s = nullptr;
  int v = 0;
  if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW)
    v = sqlite3_column_int(s, 0);
  sqlite3_finalize(s);
  return v;
}

std::string utcStamp() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

fs::path withSuffix(const fs::path& p, std::string_view suffix) {
  fs::path out = p;
  out += std::string(suffix);
  return out;
}

// A file URI for SQLite: every byte outside the unreserved set is percent-encoded.
std::string fileUri(const fs::path& p) {
  std::string out = "file:";
  for (unsigned char c : p.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~')
      out += char(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

// Loads what a file holds without writing anything beside it. A WAL file in a folder that
// refuses new files cannot get its shared-memory index, so the last try reads the file as
// immutable (without its journal; a clean exit leaves the journal empty).
template <typename Cache>
void readOnlyLoad(const fs::path& file, Cache& cache) {
  std::string ignored;
  for (const bool immutable : {false, true}) {
    sqlite3* db = immutable ? openConnection(fileUri(file) + "?immutable=1",
                                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, ignored)
                            : openConnection(file, SQLITE_OPEN_READONLY, ignored);
    const bool loaded = db && loadRows(db, cache, ignored) == SQLITE_OK;
    sqlite3_close_v2(db);
    if (loaded) return;
  }
}

}  // namespace

void SqliteStore::StmtDeleter::operator()(sqlite3_stmt* s) const {
  sqlite3_finalize(s);
}

// ---------------------------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------------------------
SqliteStore::SqliteStore(const fs::path& dataDir, StoreOptions options) : options_(options) {
  open(dataDir);
}

SqliteStore::~SqliteStore() {
  closeDb();
}

void SqliteStore::closeDb() {
  upsert_.reset();
  remove_.reset();
  removeAll_.reset();
  savepoint_.reset();
  release_.reset();
  rollbackTo_.reset();
  if (db_) sqlite3_close_v2(db_);  // an open transaction is rolled back
  db_ = nullptr;
}

void SqliteStore::goInMemory(const std::string& why) {
  closeDb();
  if (!problem_.empty()) return;  // logged once
  problem_ = why;
  log::error("Settings are kept in memory for this session only: {}", why);
}

void SqliteStore::open(const fs::path& dataDir) {
  if (dataDir.empty()) return goInMemory("no data folder is set");
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  if (ec)
    return goInMemory(
        fmt::format("cannot create the data folder \"{}\": {}", dataDir.string(), ec.message()));
  file_ = dataDir / kFileName;
  const fs::path backup = withSuffix(file_, kBackupSuffix);
  const bool existed = fs::exists(fs::symlink_status(file_, ec));
  start_ = existed ? StoreStart::Opened : StoreStart::Created;

  // A damaged or foreign file is moved aside and the backup put in its place; should that fail
  // its check too, it is moved aside as well and the store starts empty. A missing or empty
  // file is a first run unless a backup shows that settings were kept here before.
  for (int attempt = 0;; ++attempt) {
    std::string why;
    db_ = openConnection(file_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, why);
    if (!db_) return goInMemory(fmt::format("cannot open \"{}\": {}", file_.string(), why));
    std::string finding;
    Health h = examine(db_, finding);
    if (h == Health::Ok && sqlite3_db_readonly(db_, "main") == 1) {
      // SQLite fell back to reading: the file (not the folder) refuses writes.
      loadRows(db_, cache_, why);
      return goInMemory(fmt::format("\"{}\" is read-only", file_.string()));
    }
    bool missing = false;
    if (h == Health::Ok) {
      std::string what;
      const Content c = classify(db_, what);
      if (c == Content::Ours) break;
      if (c == Content::Empty) {
        if (attempt > 0) break;
        if (!fs::exists(backup, ec)) {  // nothing was kept here before
          start_ = StoreStart::Created;
          break;
        }
        missing = !existed;
        finding = "it holds no settings";
      } else {
        finding = "not a settings store: " + what;
      }
    }
    if (h == Health::Unusable) {
      // Show what the file holds for this session, if it can be read at all.
      closeDb();
      readOnlyLoad(file_, cache_);
      return goInMemory(fmt::format("cannot use \"{}\": {}", file_.string(), finding));
    }
    closeDb();
    if (attempt >= 2) return goInMemory("the store stays damaged after being replaced");
    if (missing) {
      removeDatabaseFiles(file_);  // the empty file this opening made
      log::error("Settings store \"{}\" is missing, but a backup is there", file_.string());
    } else if (!moveAside(finding)) {
      return;
    }
    if (attempt == 0) {
      restoreBackup();
      start_ = restored_ ? StoreStart::Restored : StoreStart::Reset;
    }
  }
  deletionMarked_ = userVersion(db_) != 0;

  std::string why;
  if (!configure(why)) {
    std::string ignored;
    loadRows(db_, cache_, ignored);  // keep what can be read for this session
    return goInMemory(fmt::format("cannot write \"{}\": {}", file_.string(), why));
  }
  std::vector<std::string> unreadable;
  if (loadRows(db_, cache_, why, &unreadable) != SQLITE_OK)
    return goInMemory(fmt::format("cannot read \"{}\": {}", file_.string(), why));

  auto prepare = [&](Stmt& out, const char* sql) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    out.reset(s);
    if (rc != SQLITE_OK && why.empty()) why = message(db_, rc);
    return rc == SQLITE_OK;
  };
  why.clear();
  bool ok = prepare(upsert_,
                    "INSERT INTO kv(key, kind, value) VALUES(?1, ?2, ?3) "
                    "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value");
  ok = prepare(remove_, "DELETE FROM kv WHERE key = ?1") && ok;
  ok = prepare(removeAll_, "DELETE FROM kv") && ok;
  ok = prepare(savepoint_, "SAVEPOINT batch") && ok;
  ok = prepare(release_, "RELEASE batch") && ok;
  ok = prepare(rollbackTo_, "ROLLBACK TO batch") && ok;
  if (!ok) return goInMemory(fmt::format("cannot use \"{}\": {}", file_.string(), why));

  if (!unreadable.empty()) repairUnreadable(unreadable);
  if (db_) takeBackup();
}

void SqliteStore::repairUnreadable(const std::vector<std::string>& keys) {
  const fs::path backup = withSuffix(file_, kBackupSuffix);
  Cache saved;
  std::error_code ec;
  if (fs::exists(backup, ec) && checkIntegrity(backup) == "ok") readOnlyLoad(backup, saved);
  int repaired = 0;
  for (const std::string& key : keys) {
    auto it = saved.find(key);
    if (it != saved.end()) {
      put(key, it->second);
      ++repaired;
    } else if (db_) {
      // Read as the fallback from now on; taken out so that later starts do not report it.
      markDeletion();
      bindText(remove_.get(), 1, key);
      run(remove_.get(), "deleting an unreadable value");
    }
  }
  if (repaired > 0)
    log::warn("Settings store: took {} of {} unreadable values from the backup \"{}\"", repaired,
              keys.size(), backup.string());
  if (repaired < int(keys.size()))
    log::error("Settings store: {} unreadable values are lost (no backup holds them)",
               int(keys.size()) - repaired);
  if (repaired < int(keys.size()))
    start_ = StoreStart::Reset;
  else if (start_ != StoreStart::Reset)
    start_ = StoreStart::Restored;
}

bool SqliteStore::configure(std::string& why) {
  auto exec = [&](const std::string& sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) why = fmt::format("{}: {}", sql, err ? err : sqlite3_errstr(rc));
    sqlite3_free(err);
    return rc == SQLITE_OK;
  };
  const std::string sync =
      std::string("PRAGMA synchronous = ") + (options_.sync == Sync::Full ? "FULL" : "NORMAL");
  // A new file holds nothing to lose: it is set up unsynced and then synced once, with its
  // folder (SQLite would sync each step of it).
  if (!exec(start_ == StoreStart::Created ? std::string("PRAGMA synchronous = OFF") : sync))
    return false;
  if (options_.maxPages > 0 && !exec(fmt::format("PRAGMA max_page_count = {}", options_.maxPages)))
    return false;
  // The journal mode is kept in the file; asking again is cheap and repairs a foreign file.
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db_, "PRAGMA journal_mode = WAL", -1, &s, nullptr);
  std::string mode;
  if (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW)
    mode = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  if (rc != SQLITE_ROW) why = message(db_, rc);
  sqlite3_finalize(s);
  if (rc != SQLITE_ROW) return false;
  if (mode != "wal")
    log::warn("Settings store: the file system refused the WAL journal; using \"{}\"", mode);
  if (!exec(kSchema)) return false;
  if (start_ == StoreStart::Created) {
    syncFile(file_);
    syncFolder(file_.parent_path());
  }
  return exec(sync);
}

void SqliteStore::takeBackup() {
  fs::path backup = withSuffix(file_, kBackupSuffix);
  std::error_code exists;
  // A first run has nothing to keep yet: its values are copied at the next start.
  if (cache_.empty() && !fs::exists(backup, exists)) return;
  if (keepBackup_) {
    log::warn("Settings store: the backup \"{}\" is left as it is this session", backup.string());
    return;
  }
  std::string reason;
  if (backupHoldsMore(backup, reason)) {
    log::warn("Settings store: kept the backup \"{}\": {}", backup.string(), reason);
    return;
  }
  if (!reason.empty()) log::info("Settings store: refreshing the backup: {}", reason);
  fs::path temp = withSuffix(backup, ".tmp");
  removeDatabaseFiles(temp);
  std::string why;
  int rc = SQLITE_OK;
  if (sqlite3* to = openConnection(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, why)) {
    // The disk the store is on is the disk of its backup (tests play a full one).
    if (options_.maxPages > 0)
      sqlite3_exec(to, fmt::format("PRAGMA max_page_count = {}", options_.maxPages).c_str(),
                   nullptr, nullptr, nullptr);
    // The copy is written unsynced and synced once, whole, before it takes the backup's name.
    sqlite3_exec(to, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    rc = copyDatabase(db_, to);
    // A plain rollback-journal file: it opens alone, without -wal or -shm beside it. Its
    // deletion mark is cleared: the backup is what the next refresh compares against.
    if (rc == SQLITE_OK)
      rc = sqlite3_exec(to, "PRAGMA user_version = 0; PRAGMA journal_mode = DELETE", nullptr,
                        nullptr, nullptr);
    if (rc != SQLITE_OK) why = message(to, rc);
    sqlite3_close_v2(to);
  } else {
    rc = SQLITE_CANTOPEN;
  }
  std::error_code ec;
  if (rc == SQLITE_OK && !syncFile(temp)) {
    rc = SQLITE_IOERR;
    why = fmt::format("syncing \"{}\" failed: {}", temp.string(), std::strerror(errno));
  }
  if (rc == SQLITE_OK) {
    // The copy is on the device; the rename makes it the backup in one step.
    fs::rename(temp, backup, ec);
    if (!ec) {
      syncFolder(file_.parent_path());
      if (deletionMarked_ &&
          sqlite3_exec(db_, "PRAGMA user_version = 0", nullptr, nullptr, nullptr) == SQLITE_OK)
        deletionMarked_ = false;
      return;
    }
    why = ec.message();
  }
  // A copy that failed half-way (a full disk) may have left its journal files too.
  removeDatabaseFiles(temp);
  log::warn("Settings store: could not refresh the backup \"{}\": {}", backup.string(), why);
}

// Whether the backup holds keys the store lacks that no deletion explains (`reason` says
// which); when a deletion explains them, false with the reason.
bool SqliteStore::backupHoldsMore(const fs::path& backup, std::string& reason) {
  std::error_code ec;
  if (!fs::exists(backup, ec)) return false;
  Cache saved;
  readOnlyLoad(backup, saved);
  int missing = 0;
  std::string first;
  for (const auto& [key, value] : saved) {
    if (cache_.find(key) != cache_.end()) continue;
    if (missing++ == 0) first = key;
  }
  if (missing == 0) return false;
  std::string printable;
  for (unsigned char c : first.substr(0, 60))
    printable += std::isprint(c) ? std::string(1, char(c)) : fmt::format("\\x{:02x}", c);
  if (deletionMarked_) {
    reason =
        fmt::format("{} values it held were deleted since (\"{}\" among them)", missing, printable);
    return false;
  }
  reason =
      fmt::format("it holds {} values the store lacks (\"{}\" among them)", missing, printable);
  return true;
}

bool SqliteStore::moveAsidePath(const fs::path& file, const std::string& finding, fs::path& target,
                                std::string& why) {
  target = withSuffix(file, std::string(kDamagedInfix) + utcStamp());
  std::error_code ec;
  for (int n = 1; fs::exists(target, ec); ++n)
    target = withSuffix(file, std::string(kDamagedInfix) + utcStamp() + "-" + std::to_string(n));
  fs::rename(file, target, ec);
  if (ec) {
    why = fmt::format("\"{}\" is damaged ({}) and cannot be moved aside: {}", file.string(),
                      finding, ec.message());
    return false;
  }
  // Its journal goes with it: left behind it would be replayed into the restored file.
  for (const char* part : {"-wal", "-shm", "-journal"}) {
    fs::path from = withSuffix(file, part);
    if (!fs::exists(from, ec)) continue;
    fs::rename(from, withSuffix(target, part), ec);
    if (ec) {
      why = fmt::format("cannot move \"{}\" aside: {}", from.string(), ec.message());
      return false;
    }
  }
  syncFolder(file.parent_path());
  return true;
}

bool SqliteStore::moveAside(const std::string& finding) {
  fs::path target;
  std::string why;
  if (!moveAsidePath(file_, finding, target, why)) {
    goInMemory(why);
    return false;
  }
  movedAside_ = target;
  log::error("Settings store \"{}\" is damaged ({}); moved it to \"{}\"", file_.string(), finding,
             target.string());
  return true;
}

void SqliteStore::restoreBackup() {
  fs::path backup = withSuffix(file_, kBackupSuffix);
  std::error_code ec;
  if (!fs::exists(backup, ec)) {
    log::error("Settings store: no backup to restore; starting with empty settings");
    return;
  }
  std::string finding = checkIntegrity(backup);
  if (finding == "ok") {
    sqlite3* db = openConnection(backup, SQLITE_OPEN_READONLY, finding);
    std::string what;
    if (db && classify(db, what) == Content::Foreign) finding = "not a settings store: " + what;
    sqlite3_close_v2(db);
  }
  if (finding != "ok") {
    fs::path target;
    std::string why;
    if (moveAsidePath(backup, finding, target, why)) {
      log::error(
          "Settings store: the backup \"{}\" is damaged too ({}); kept it as \"{}\", starting "
          "with empty settings",
          backup.string(), finding, target.string());
    } else {
      keepBackup_ = true;
      log::error(
          "Settings store: the backup \"{}\" is damaged too ({}) and is left in place ({}); "
          "starting with empty settings",
          backup.string(), finding, why);
    }
    return;
  }
  std::string why;
  int rc = SQLITE_CANTOPEN;
  sqlite3* from = openConnection(backup, SQLITE_OPEN_READONLY, why);
  sqlite3* to =
      from ? openConnection(file_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, why) : nullptr;
  if (from && to) {
    rc = copyDatabase(from, to);
    if (rc != SQLITE_OK) why = message(to, rc);
  }
  sqlite3_close_v2(to);
  sqlite3_close_v2(from);
  if (rc != SQLITE_OK) {
    removeDatabaseFiles(file_);  // a partial copy; the backup itself is untouched
    log::error(
        "Settings store: could not restore the backup \"{}\": {}; starting with empty "
        "settings",
        backup.string(), why);
    return;
  }
  restored_ = true;
  log::warn("Settings store: restored the backup \"{}\" taken at the last clean start",
            backup.string());
}

std::string SqliteStore::checkIntegrity(const fs::path& file) {
  std::string why;
  sqlite3* db = openConnection(file, SQLITE_OPEN_READWRITE, why);
  if (!db) return why;
  std::string finding;
  Health h = examine(db, finding);
  sqlite3_close_v2(db);
  return h == Health::Ok ? "ok" : finding;
}

// ---------------------------------------------------------------------------------------------
// Reads (from the cache only)
// ---------------------------------------------------------------------------------------------
int SqliteStore::getInt(std::string_view key, int fallback) const {
  auto it = cache_.find(key);
  if (it == cache_.end()) return fallback;
  const int* v = std::get_if<int>(&it->second);
  return v ? *v : fallback;
}

float SqliteStore::getFloat(std::string_view key, float fallback) const {
  auto it = cache_.find(key);
  if (it == cache_.end()) return fallback;
  const float* v = std::get_if<float>(&it->second);
  return v ? *v : fallback;
}

std::string SqliteStore::getString(std::string_view key, std::string_view fallback) const {
  auto it = cache_.find(key);
  if (it == cache_.end()) return std::string(fallback);
  const std::string* v = std::get_if<std::string>(&it->second);
  return v ? *v : std::string(fallback);
}

bool SqliteStore::hasKey(std::string_view key) const {
  return cache_.find(key) != cache_.end();
}

// ---------------------------------------------------------------------------------------------
// Writes and batches
// ---------------------------------------------------------------------------------------------
bool SqliteStore::run(sqlite3_stmt* s, const char* what) {
  int rc = sqlite3_step(s);
  std::string why = rc == SQLITE_DONE || rc == SQLITE_ROW ? "" : message(db_, rc);
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  if (why.empty()) return true;
  goInMemory(fmt::format("{} in \"{}\" failed: {}", what, file_.string(), why));
  return false;
}

void SqliteStore::remember(std::string_view key) {
  if (batchDepth_ == 0) return;
  auto it = cache_.find(key);
  if (it == cache_.end())
    undo_.push_back({std::string(key), false, 0});
  else
    undo_.push_back({it->first, true, it->second});
}

void SqliteStore::put(std::string_view key, Value value) {
  auto it = cache_.find(key);
  // The file already holds an unchanged value (screens rewrite flags such as "gun0" often).
  if (it != cache_.end() && sameValue(it->second, value)) return;
  remember(key);
  if (it == cache_.end())
    it = cache_.emplace(std::string(key), std::move(value)).first;
  else
    it->second = std::move(value);
  if (!db_) return;
  sqlite3_stmt* s = upsert_.get();
  bindText(s, 1, key);
  if (const int* i = std::get_if<int>(&it->second)) {
    sqlite3_bind_int(s, 2, kInt);
    sqlite3_bind_int(s, 3, *i);
  } else if (const float* f = std::get_if<float>(&it->second)) {
    sqlite3_bind_int(s, 2, kFloat);
    if (std::isnan(*f))
      sqlite3_bind_null(s, 3);
    else
      sqlite3_bind_double(s, 3, double(*f));
  } else {
    sqlite3_bind_int(s, 2, kString);
    bindText(s, 3, std::get<std::string>(it->second));
  }
  run(s, "writing a value");
}

void SqliteStore::setInt(std::string_view key, int value) {
  put(key, value);
}
void SqliteStore::setFloat(std::string_view key, float value) {
  put(key, value);
}
void SqliteStore::setString(std::string_view key, std::string_view value) {
  put(key, std::string(value));
}

void SqliteStore::deleteKey(std::string_view key) {
  auto it = cache_.find(key);
  if (it == cache_.end()) return;
  remember(key);
  cache_.erase(it);
  if (!db_) return;
  markDeletion();
  bindText(remove_.get(), 1, key);
  run(remove_.get(), "deleting a value");
}

void SqliteStore::deleteAll() {
  if (batchDepth_ > 0)
    for (const auto& [k, v] : cache_) undo_.push_back({k, true, v});
  cache_.clear();
  if (!db_) return;
  markDeletion();
  if (db_) run(removeAll_.get(), "deleting every value");
}

// Deletions are recorded in the file (in the same transaction), so that the next start knows
// why the store holds fewer keys than its backup.
void SqliteStore::markDeletion() {
  if (deletionMarked_ || !db_) return;
  char* err = nullptr;
  if (sqlite3_exec(db_, "PRAGMA user_version = 1", nullptr, nullptr, &err) == SQLITE_OK)
    deletionMarked_ = true;
  else
    log::warn("Settings store: could not record a deletion: {}", err ? err : "?");
  sqlite3_free(err);
}

void SqliteStore::save() {
  if (!db_ || batchDepth_ > 0) return;
  int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  if (rc != SQLITE_OK && rc != SQLITE_BUSY)
    log::warn("Settings store: writing out the journal failed: {}", message(db_, rc));
}

void SqliteStore::batch(const std::function<void()>& writes) {
  const size_t mark = undo_.size();
  const bool markedBefore = deletionMarked_;
  // Every level is a savepoint: the outermost one is the transaction, and an inner one that
  // throws can be undone on its own when its caller goes on.
  bool open = db_ && run(savepoint_.get(), "starting a batch");
  ++batchDepth_;
  try {
    writes();
  } catch (...) {
    --batchDepth_;
    if (open && db_ && run(rollbackTo_.get(), "undoing a batch"))
      run(release_.get(), "ending a batch");
    deletionMarked_ = markedBefore;  // the rollback took the mark back with it
    for (size_t i = undo_.size(); i > mark; --i) {
      Undo& u = undo_[i - 1];
      if (u.present)
        cache_.insert_or_assign(std::move(u.key), std::move(u.value));
      else
        cache_.erase(u.key);
    }
    undo_.resize(mark);
    throw;
  }
  --batchDepth_;
  if (open && db_) run(release_.get(), "committing a batch");
  if (batchDepth_ == 0) undo_.clear();
}

// ---------------------------------------------------------------------------------------------
// Install
// ---------------------------------------------------------------------------------------------
bool install(Engine& engine, const fs::path& dataDir) {
  auto store = std::make_unique<SqliteStore>(dataDir);
  if (!store->inMemoryOnly()) log::info("Settings store: {}", store->file().string());
  engine.setStore(std::move(store));
  return true;
}

}  // namespace engine::storage
