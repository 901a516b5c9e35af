// The level table: one row per level, read by the level screen (its cards: name, picture,
// reward) and by the gameplay scene (the coins a win pays, the mission built for it). Level n
// is row n - 1; its mission is row n - 1 of the mission table (content/mission_table.h).
//
// Adding a level: append a row here and a row to the mission table (plus a hook there when the
// mission needs behaviour of its own); the level screen, the mission list, the unlock file and
// the tables' tests follow from the two rows. Append only: a level's place is its stored key
// ("LevelCompleted<index>", the unlock file's list).
//
// Economy: a player who buys the weapons in list order (content/frontend_tables.h) can afford
// each one from the first completions of the levels before the levels it is meant for:
//   levels 1-2 pistol (free), 3-4 shotgun (200 after 250 earned), 5-6 rifle (450; 650 spent
//   after 700 earned), 7-8 hunting rifle (600; 1250 spent after 1350), 9-10 sniper (900; 2150
//   spent after 2200). Every level is also meant to be winnable with the free pistol.
//   Levels 11-12 are the free-roam hunts, for a player who holds every weapon; they pay a
//   little more than the last story level. Level 13 is a drive against the clock (the pistol
//   is enough: the jeep outruns what it meets); it pays a little more again.
#pragma once

#include <array>

namespace content {

struct LevelRow {
  const char* name;   // on the level screen's card
  int reward;         // [coins] for the first completion; every later one pays half
  int weapon;         // the weapon it is meant for: an index of kWeapons
  bool jeep = false;  // a driving level: its picture shows the jeep
};

inline constexpr std::array kLevels{
    LevelRow{"Valley Trail", 100, 0},    LevelRow{"Red Canyon", 150, 0},
    LevelRow{"Night Marsh", 200, 1},     LevelRow{"Fern Plains", 250, 1},
    LevelRow{"Lava Fields", 300, 2},     LevelRow{"River Bend", 350, 2},
    LevelRow{"Dusk Ridge", 400, 3},      LevelRow{"Misty Swamp", 450, 3},
    LevelRow{"High Steppe", 500, 4},     LevelRow{"Volcano Rim", 600, 4},
    LevelRow{"Wild Valley", 650, 2},     LevelRow{"Tyrant Trail", 750, 2},
    LevelRow{"Dust Road", 800, 0, true},
};
inline constexpr int kLevelCount = int(kLevels.size());

// The coins a replayed win pays.
constexpr int replayReward(const LevelRow& level) {
  return level.reward / 2;
}

}  // namespace content
