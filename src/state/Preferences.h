// Preferences: the panel menu's record of four stored ints, each mirrored to its own key.
//
//   Preferences::Instance().Level(3);        // a fresh record, loaded; sets and saves all four
//   int open = Preferences::Instance().UnlockLevel();
//
// Instance() builds and loads a new record at every call, so every reader sees the values last
// written by anyone. Setting a property stores the whole record.
#pragma once

class Preferences {
 public:
  static constexpr const char* kSoundKey = "_sound";
  static constexpr const char* kLevelKey = "_Level";
  static constexpr const char* kLevelUnlockKey = "_LevelUnlock";
  static constexpr const char* kScoreKey = "_score";

  // A new record with the starting values below, loaded from the store (so a field whose key is
  // absent reads 0, not its starting value).
  static Preferences Instance();

  // Reads the four keys into the fields (0 when absent).
  void Load();
  // Writes the four fields to their keys, together.
  void Save();
  // Deletes every key of the store (the game's and the packages'), writes the store out, then
  // loads: every field becomes 0.
  void Reset();

  int Sound() const { return _sound; }
  void Sound(int value);
  int Level() const { return _Level; }
  void Level(int value);
  int UnlockLevel() const { return _LevelUnlock; }
  void UnlockLevel(int value);
  int Score() const { return _score; }
  void Score(int value);

  // Starting values of a record before it loads.
  int _sound = 1;
  int _Level = 1;
  int _LevelUnlock = 1;
  int _score = 0;
};
