/*
 * Copies four ints between a record and the engine's key-value store. Loading asks for each key
 * with default 0; each setter changes one field and then saves all four, so a record held while
 * another one writes puts its own older values back over the newer ones.
 */
#include "state/Preferences.h"

#include "engine/core/engine.h"

Preferences Preferences::Instance() {
  Preferences p;
  p.Load();
  return p;
}

void Preferences::Load() {
  const engine::KeyValueStore& s = engine::store();
  _sound = s.getInt(kSoundKey, 0);
  _Level = s.getInt(kLevelKey, 0);
  _LevelUnlock = s.getInt(kLevelUnlockKey, 0);
  _score = s.getInt(kScoreKey, 0);
}

void Preferences::Save() {
  engine::KeyValueStore& s = engine::store();
  s.batch([&] {
    s.setInt(kSoundKey, _sound);
    s.setInt(kLevelKey, _Level);
    s.setInt(kLevelUnlockKey, _LevelUnlock);
    s.setInt(kScoreKey, _score);
  });
}

void Preferences::Reset() {
  engine::KeyValueStore& s = engine::store();
  s.deleteAll();
  s.save();
  Load();
}

void Preferences::Sound(int value) {
  _sound = value;
  Save();
}
void Preferences::Level(int value) {
  _Level = value;
  Save();
}
void Preferences::UnlockLevel(int value) {
  _LevelUnlock = value;
  Save();
}
void Preferences::Score(int value) {
  _score = value;
  Save();
}
