// The crash test's child: makes durable writes in a loop until it is killed, and writes one
// acknowledgement line to standard output after each write has returned:
//
//   state_crash_writer DATA_DIR FIRST_SEQUENCE SEED
//
//   single KEY SEQUENCE     one setInt / setFloat / setString of KEY to SEQUENCE in the store
//   batch SEQUENCE          one store batch writing SEQUENCE to batch0..batch4 and "batchtag"
//   levelfile N             one save of the level file in DATA_DIR with crashLevels(N)
//
// Every store value written is a new, larger sequence number, so the parent can tell an
// acknowledged write from an older one. The level file's list grows by one level per save,
// starting after the list the file holds when the child starts (as the game reads the file
// before it writes it). Each kind of durable write is one work item below; the loop picks one at
// random each turn. Another kind of durable file joins by adding its item here and its checker
// to the parent's table (crash_test.cpp).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "crash_levels.h"
#include "engine/store/sqlite_store.h"
#include "state/LevelFile.h"

namespace {

struct Context {
  engine::storage::SqliteStore& store;
  const state::LevelFile& levelFile;
  std::mt19937_64 rng;
  int64_t sequence;
  int levels;  // length of the list saved last
};

void ack(const std::string& line) {
  std::string out = line + "\n";
  const char* p = out.data();
  size_t left = out.size();
  while (left > 0) {
    ssize_t n = ::write(1, p, left);
    if (n <= 0) std::_Exit(3);  // the parent is gone
    p += n;
    left -= size_t(n);
  }
}

// One int, float or string key of eight per type.
void singleWrite(Context& c) {
  int64_t seq = ++c.sequence;
  int slot = int(c.rng() % 8);
  std::string key;
  switch (c.rng() % 3) {
    case 0:
      key = "int" + std::to_string(slot);
      c.store.setInt(key, int(seq));
      break;
    case 1:
      key = "flt" + std::to_string(slot);
      c.store.setFloat(key, float(seq));  // exact: the parent keeps sequences below 2^24
      break;
    default:
      key = "str" + std::to_string(slot);
      c.store.setString(key, std::to_string(seq));
      break;
  }
  ack("single " + key + " " + std::to_string(seq));
}

// Six keys that must always agree: they are only ever written together.
void batchWrite(Context& c) {
  int64_t seq = ++c.sequence;
  c.store.batch([&] {
    for (int j = 0; j < 5; ++j) c.store.setInt("batch" + std::to_string(j), int(seq));
    c.store.setString("batchtag", std::to_string(seq));
  });
  ack("batch " + std::to_string(seq));
}

// The level list one level longer than the last one, saved; acknowledged once save() is back.
void levelFileSave(Context& c) {
  const int n = ++c.levels;
  if (!c.levelFile.save(dhtest::crashLevels(n))) std::_Exit(5);
  ack("levelfile " + std::to_string(n));
}

struct WorkItem {
  const char* name;
  void (*step)(Context&);
};

const WorkItem kWorkItems[] = {
    {"single", singleWrite},
    {"batch", batchWrite},
    {"levelfile", levelFileSave},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  engine::storage::SqliteStore store(argv[1]);
  if (store.inMemoryOnly()) return 4;
  const state::LevelFile levelFile(argv[1]);
  const state::LevelFile::Loaded loaded = levelFile.load();
  if (loaded.problem) return 6;
  const int levels = loaded.data && loaded.data->unlock ? int(loaded.data->unlock->size()) : 0;
  Context c{store, levelFile, std::mt19937_64(std::strtoull(argv[3], nullptr, 10)),
            std::strtoll(argv[2], nullptr, 10), levels};
  ack("ready");
  constexpr size_t kItems = sizeof kWorkItems / sizeof kWorkItems[0];
  for (;;) kWorkItems[c.rng() % kItems].step(c);
}
