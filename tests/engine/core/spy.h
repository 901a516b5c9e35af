// A behaviour that records every lifecycle call it gets, for order tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace enginetest {

struct Journal {
  std::vector<std::string> calls;
  void add(const std::string& who, const char* what) { calls.push_back(who + ":" + what); }
  std::string joined() const {
    std::string s;
    for (const auto& c : calls) s += (s.empty() ? "" : " ") + c;
    return s;
  }
  void clear() { calls.clear(); }
};

inline Journal& journal() {
  static Journal j;
  return j;
}

class Spy : public engine::Behaviour {
 public:
  std::string id = "?";        // editor value
  int valueSeenAtCreate = -1;  // what `editorValue` held when onCreate ran
  int editorValue = 0;
  bool recordUpdates = true;
  std::function<void(Spy&)> onUpdateDo;

  void onCreate() override {
    valueSeenAtCreate = editorValue;
    journal().add(id, "create");
  }
  void onEnable() override { journal().add(id, "enable"); }
  void onStart() override { journal().add(id, "start"); }
  void onUpdate() override {
    if (recordUpdates) journal().add(id, "update");
    if (onUpdateDo) onUpdateDo(*this);
  }
  void onLateUpdate() override {
    if (recordUpdates) journal().add(id, "late");
  }
  void onDisable() override { journal().add(id, "disable"); }
  void onDestroy() override { journal().add(id, "destroy"); }
  std::string summary() const override { return "id=" + id; }
};

// An engine with a fixed 1/60 s step for tests.
struct TestEngine {
  engine::Engine engine;
  static constexpr float kStep = 1.0f / 60.0f;
  TestEngine() { journal().clear(); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame(kStep);
  }
};

}  // namespace enginetest
