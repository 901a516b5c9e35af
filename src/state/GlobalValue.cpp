/*
 * Keeps the game's settings and progress as integers in the engine's store, one fixed key for
 * each. Every accessor is a pair of overloads on one name: a call without an argument loads, a
 * call with one stores. All of them go through read() and write(), so nothing is held here between
 * calls. Changing the coin total loads it, adds and stores it again.
 */
#include "state/GlobalValue.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/core/engine.h"
#include "engine/core/log.h"

std::string StoreKeys::levelCompleted(int missionIndex) {
  return "LevelCompleted" + std::to_string(missionIndex);
}
std::string StoreKeys::gun(int weaponIndex) {
  return "gun" + std::to_string(weaponIndex);
}

namespace {
int read(const char* key) {
  return engine::store().getInt(key, 0);
}
void write(const char* key, int value) {
  engine::store().setInt(key, value);
}
}  // namespace

int GlobalValue::TotalScore() {
  return read(StoreKeys::kTotalCoins);
}
void GlobalValue::TotalScore(int value) {
  write(StoreKeys::kTotalCoins, value);
}
int GlobalValue::AddToTotalScore(int delta) {
  // Summed in 64 bits, because overflow of int is undefined: 2147483647 plus 5 gives 2147483652,
  // which the clamp brings back to 2147483647.
  const int64_t sum = int64_t(TotalScore()) + delta;
  const int total = int(
      std::clamp<int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  // They differ only when the clamp cut the sum; the held value is stored all the same.
  if (total != sum) engine::log::warn("Coins: the total is held at {}", total);
  TotalScore(total);
  return total;
}
int GlobalValue::CurrentLevelIndex() {
  return read(StoreKeys::kCurrentLevel);
}
void GlobalValue::CurrentLevelIndex(int value) {
  write(StoreKeys::kCurrentLevel, value);
}
int GlobalValue::CurrentModeIndex() {
  return read(StoreKeys::kCurrentModeIndexString);
}
void GlobalValue::CurrentModeIndex(int value) {
  write(StoreKeys::kCurrentModeIndexString, value);
}
int GlobalValue::PlayerIndex() {
  return read(StoreKeys::kPlayerIndex);
}
void GlobalValue::PlayerIndex(int value) {
  write(StoreKeys::kPlayerIndex, value);
}
int GlobalValue::MusicHandler() {
  return read(StoreKeys::kMusicHandler);
}
void GlobalValue::MusicHandler(int value) {
  write(StoreKeys::kMusicHandler, value);
}
int GlobalValue::SoundHandler() {
  return read(StoreKeys::kSoundHandler);
}
void GlobalValue::SoundHandler(int value) {
  write(StoreKeys::kSoundHandler, value);
}
int GlobalValue::GameRated() {
  return read(StoreKeys::kGameRated);
}
void GlobalValue::GameRated(int value) {
  write(StoreKeys::kGameRated, value);
}
