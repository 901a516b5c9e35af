// The key-value store interface: ints, floats and strings by key. Absent keys read 0, 0.0 or "".
// The engine holds one store; engine/store provides the durable one, and MemoryStore stands in
// for tests and for a session whose data folder cannot be written.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

// What a store found when it opened: what the player should be told about their saved values.
enum class StoreStart {
  Opened,    // its file, as the last session left it
  Created,   // no file and no backup: a first run
  Restored,  // the file was missing, empty, damaged or held values it could not read; what it
             // lacked came from the backup of the last clean start
  Reset,     // the file was damaged or foreign and no usable backup was there: values are lost
};

class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;
  virtual int getInt(std::string_view key, int fallback = 0) const = 0;
  virtual float getFloat(std::string_view key, float fallback = 0.0f) const = 0;
  virtual std::string getString(std::string_view key, std::string_view fallback = {}) const = 0;
  virtual bool hasKey(std::string_view key) const = 0;
  // Each write is durable once it returns (unless inside a batch: then at its end).
  virtual void setInt(std::string_view key, int value) = 0;
  virtual void setFloat(std::string_view key, float value) = 0;
  virtual void setString(std::string_view key, std::string_view value) = 0;
  virtual void deleteKey(std::string_view key) = 0;
  virtual void deleteAll() = 0;
  // Makes every write so far durable (each write already is; kept for callers that ask).
  virtual void save() = 0;
  // Runs `writes` so that all of its writes land together or not at all.
  virtual void batch(const std::function<void()>& writes) = 0;
  // True when the store could not use its file and keeps values in memory for this session.
  virtual bool inMemoryOnly() const = 0;
  // Why the store is in memory only (empty otherwise).
  virtual std::string problem() const { return {}; }
  // What the store found at opening (see StoreStart).
  virtual StoreStart start() const { return StoreStart::Opened; }
};

class MemoryStore : public KeyValueStore {
 public:
  using Value = std::variant<int, float, std::string>;
  int getInt(std::string_view key, int fallback = 0) const override;
  float getFloat(std::string_view key, float fallback = 0.0f) const override;
  std::string getString(std::string_view key, std::string_view fallback = {}) const override;
  bool hasKey(std::string_view key) const override;
  void setInt(std::string_view key, int value) override;
  void setFloat(std::string_view key, float value) override;
  void setString(std::string_view key, std::string_view value) override;
  void deleteKey(std::string_view key) override;
  void deleteAll() override;
  void save() override {}
  void batch(const std::function<void()>& writes) override { writes(); }
  bool inMemoryOnly() const override { return true; }
  const std::map<std::string, Value, std::less<>>& values() const { return values_; }

 private:
  std::map<std::string, Value, std::less<>> values_;
};

}  // namespace engine
