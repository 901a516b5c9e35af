// The front end's tables, as a scene editor would fill them: the weapons of the weapon screen
// (the levels, which the level screen and the missions read, are content/level_table.h).
#pragma once

#include <array>

#include "content/level_table.h"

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

// The panel flow's level picker has levels of its own: ten, on two rows.
inline constexpr int kPanelLevelCount = 10;

}  // namespace content
