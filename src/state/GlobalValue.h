// GlobalValue: the game's stored settings and progress, read and written straight through the
// engine's key-value store (no caching, no range checks; an absent key reads 0). Also the names
// of the other keys the game's screens use directly.
#pragma once

#include <string>

// The names of the store keys the game uses (int values unless stated).
struct StoreKeys {
  static constexpr const char* kTotalCoins = "TotalCoins";
  static constexpr const char* kCurrentLevel = "CurrentLevel";
  static constexpr const char* kCurrentModeIndexString = "CurrentModeIndexString";
  static constexpr const char* kPlayerIndex = "PlayerIndex";
  static constexpr const char* kMusicHandler = "MusicHandler";
  static constexpr const char* kSoundHandler = "SoundHandler";
  static constexpr const char* kGameRated = "GameRated";
  static constexpr const char* kLevelComplete = "LevelComplete";
  static constexpr const char* kCurrentLevelName = "CurrentLevelName";  // string
  static constexpr const char* kAllLevelsUnlocked = "AllLevelsUnlocked";
  static constexpr const char* kChNo = "ChNo";
  static constexpr const char* kVehicleNo = "VehicleNo";
  static constexpr const char* kPlayerX = "PlayerX";  // float
  static constexpr const char* kPlayerY = "PlayerY";  // float
  static constexpr const char* kPlayerZ = "PlayerZ";  // float
  static constexpr const char* kPolicyAgreed = "PolicyAgreed";
  static constexpr const char* kTotalCash = "Total_Cash";
  // The index of the level list that a won mission opens, from the moment its reward is
  // stored until the level-unlock file holds it (absent otherwise): the next start finishes a
  // completion cut short in between.
  static constexpr const char* kPendingLevelOpen = "PendingLevelOpen";

  // "LevelCompleted" + the 0-based mission index in decimal: 1 once that mission was completed.
  static std::string levelCompleted(int missionIndex);
  // "gun" + the weapon's position in the weapon list in decimal: 1 when it is owned.
  static std::string gun(int weaponIndex);
};

class GlobalValue {
 public:
  GlobalValue() = delete;

  // The coin total of the scene-based flow ("TotalCoins").
  static int TotalScore();
  static void TotalScore(int value);
  // Adds `delta` coins (negative to spend), held within the range of int; the new total.
  static int AddToTotalScore(int delta);
  // 1-based number of the level chosen last ("CurrentLevel").
  static int CurrentLevelIndex();
  static void CurrentLevelIndex(int value);
  // Mode chosen last in the mode picker ("CurrentModeIndexString").
  static int CurrentModeIndex();
  static void CurrentModeIndex(int value);
  // Weapon chosen last on the weapon screen ("PlayerIndex").
  static int PlayerIndex();
  static void PlayerIndex(int value);
  // 0 = music and the mission's sound effects on, 1 = off ("MusicHandler").
  static int MusicHandler();
  static void MusicHandler(int value);
  // 0 = interface click sounds on, 1 = off ("SoundHandler").
  static int SoundHandler();
  static void SoundHandler(int value);
  // 1 once the player followed the rate prompt to the store page ("GameRated").
  static int GameRated();
  static void GameRated(int value);
};
