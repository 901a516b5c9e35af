// The baseline of the behaviour benchmark: objects with a virtual update, no engine.
#pragma once

#include <memory>
#include <vector>

struct PlainBase {
  virtual ~PlainBase() = default;
  virtual void update() = 0;
};

// n objects of about a behaviour's size, each allocated on its own.
std::vector<std::unique_ptr<PlainBase>> makePlainObjects(int n);
