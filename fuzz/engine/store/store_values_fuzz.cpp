// The store's opening on arbitrary stored rows: whatever kinds, types and values the kv table
// holds (and its backup, when the input asks for one), opening must answer without a fault,
// read back every value it accepts exactly as stored, and leave a store whose next opening is
// clean and reads the same.
//
// Input: a flags byte (bit 0: the second half of the rows also goes into a backup), then rows:
// kind (1 byte), SQLite type (1 byte: 0 integer, 1 real, 2 text, 3 blob, 4 null), key length
// (1 byte), the key, value length (1 byte), the value (integers and reals as 8 bytes).
#include <sqlite3.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/store/sqlite_store.h"

namespace {

namespace fs = std::filesystem;

struct Row {
  int kind = 0, type = 0;
  std::string key, value;
};

std::vector<Row> parse(const uint8_t* data, size_t size, size_t& at) {
  std::vector<Row> rows;
  auto take = [&](size_t n, std::string& out) {
    n = std::min(n, size - at);
    out.assign(reinterpret_cast<const char*>(data + at), n);
    at += n;
  };
  while (at + 3 <= size && rows.size() < 64) {
    Row r;
    r.kind = data[at++] % 5;
    r.type = data[at++] % 5;
    take(data[at++], r.key);
    if (at < size) take(data[at++], r.value);
    rows.push_back(std::move(r));
  }
  return rows;
}

int64_t asInt(const std::string& v) {
  int64_t i = 0;
  std::memcpy(&i, v.data(), std::min(v.size(), sizeof i));
  return i;
}
double asReal(const std::string& v) {
  double d = 0;
  std::memcpy(&d, v.data(), std::min(v.size(), sizeof d));
  return d;
}

void write(const fs::path& file, const std::vector<Row>& rows) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) __builtin_trap();
  sqlite3_exec(db,
               "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) "
               "WITHOUT ROWID",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv VALUES(?1, ?2, ?3)", -1, &s, nullptr);
  for (const Row& r : rows) {
    sqlite3_bind_text(s, 1, r.key.data(), int(r.key.size()), SQLITE_TRANSIENT);  // as ours
    sqlite3_bind_int(s, 2, r.kind);
    switch (r.type) {
      case 0:
        sqlite3_bind_int64(s, 3, asInt(r.value));
        break;
      case 1:
        sqlite3_bind_double(s, 3, asReal(r.value));
        break;
      case 2:
        sqlite3_bind_text(s, 3, r.value.data(), int(r.value.size()), SQLITE_TRANSIENT);
        break;
      case 3:
        sqlite3_bind_blob(s, 3, r.value.data(), int(r.value.size()), SQLITE_TRANSIENT);
        break;
      default:
        sqlite3_bind_null(s, 3);
        break;
    }
    sqlite3_step(s);
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
}

const fs::path& folder() {
  static const fs::path dir = [] {
    // In memory where the system offers it: the store syncs every write.
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "dh-fuzz-store-XXXXXX").string();
    if (!mkdtemp(pattern.data())) __builtin_trap();
    engine::log::setStderrEnabled(false);
    return fs::path(pattern);
  }();
  static const bool cleanUp = [] {
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(dir, ec);
    });
    return true;
  }();
  (void)cleanUp;
  return dir;
}

engine::storage::StoreOptions options() {
  engine::storage::StoreOptions o;
  o.sync = engine::storage::Sync::Normal;
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const fs::path& dir = folder();
  for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
  size_t at = 1;
  std::vector<Row> rows = parse(data, size, at);
  const bool withBackup = (data[0] & 1) != 0;
  write(dir / "settings.db", rows);
  if (withBackup)
    write(dir / "settings.db.backup",
          std::vector<Row>(rows.begin() + std::ptrdiff_t(rows.size() / 2), rows.end()));

  // The last row of each key is the one stored.
  std::map<std::string, Row> stored;
  for (const Row& r : rows) stored[r.key] = r;

  std::map<std::string, std::string> seen;
  {
    engine::storage::SqliteStore s(dir, options());
    if (s.inMemoryOnly()) __builtin_trap();
    for (const auto& [key, r] : stored) {
      const bool ours = r.kind == 1 && r.type == 0 &&
                        asInt(r.value) >= std::numeric_limits<int>::min() &&
                        asInt(r.value) <= std::numeric_limits<int>::max();
      if (ours && s.getInt(key, 7) != int(asInt(r.value))) __builtin_trap();
      if (r.kind == 3 && (r.type == 2 || r.type == 3) && s.getString(key) != r.value &&
          s.start() == engine::StoreStart::Opened)
        __builtin_trap();
      seen[key] = std::to_string(s.getInt(key, 7)) + "|" + std::to_string(s.getFloat(key, 7)) +
                  "|" + s.getString(key, "?") + "|" + (s.hasKey(key) ? "1" : "0");
    }
  }
  engine::storage::SqliteStore again(dir, options());
  if (again.start() != engine::StoreStart::Opened) __builtin_trap();
  for (const auto& [key, value] : seen) {
    std::string now = std::to_string(again.getInt(key, 7)) + "|" +
                      std::to_string(again.getFloat(key, 7)) + "|" + again.getString(key, "?") +
                      "|" + (again.hasKey(key) ? "1" : "0");
    if (now != value) __builtin_trap();
  }
  return 0;
}
