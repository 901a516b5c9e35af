// The front end's tables, as a scene editor would fill them: the weapons of the weapon screen and
// the levels of the level screen. The level rewards must agree with the mission table: level n
// pays levelRewards[n - 1] coins on its first completion.
//
// Economy: a player who buys the weapons in list order can afford each one from the first
// completions of the levels before the levels it is meant for (see kWeaponFor):
//   levels 1-2 pistol (free), 3-4 shotgun (200 after 250 earned), 5-6 rifle (450; 650 spent
//   after 700 earned), 7-8 hunting rifle (600; 1250 spent after 1350), 9-10 sniper (900; 2150
//   spent after 2200). Every level is also meant to be winnable with the free pistol.
//   Levels 11-12 are the free-roam hunts, for a player who holds every weapon; they pay a
//   little more than the last story level. Level 13 is a drive against the clock; it pays a
//   little more again.
#pragma once

#include <array>

namespace content {

struct WeaponRow {
  const char* name;
  const char* objectName;  // the display object's name: the weapon's ownership key
  int price;               // [coins]
  float damage, fireRate, accuracy, stability;  // [0..100]
  // The panel flow's picker shows the same weapons with these values.
  float bullets, reloadTime;
};

inline constexpr std::array<WeaponRow, 5> kWeapons{{
    {"M9 PISTOL", "Gun_Pistol", 0, 30, 45, 55, 75, 12, 1.2f},
    {"PUMP SHOTGUN", "Gun_Shotgun", 200, 70, 25, 35, 50, 8, 2.5f},
    {"AK-47 RIFLE", "Gun_Rifle", 450, 55, 85, 55, 40, 30, 2.0f},
    {"HUNTING RIFLE", "Gun_Hunting", 600, 80, 30, 85, 70, 5, 2.2f},
    {"SNIPER RIFLE", "Gun_Sniper", 900, 100, 15, 100, 85, 5, 3.0f},
}};

inline constexpr int kLevelCount = 13;
inline constexpr std::array<int, kLevelCount> kLevelRewards{100, 150, 200, 250, 300, 350, 400,
                                                            450, 500, 600, 650, 750, 800};
inline constexpr std::array<const char*, kLevelCount> kLevelNames{
    "Valley Trail", "Red Canyon", "Night Marsh", "Fern Plains", "Lava Fields",  "River Bend",
    "Dusk Ridge",   "Misty Swamp", "High Steppe", "Volcano Rim", "Wild Valley", "Tyrant Trail",
    "Dust Road"};
// The panel flow's level picker has levels of its own: ten, on two rows.
inline constexpr int kPanelLevelCount = 10;

}  // namespace content
