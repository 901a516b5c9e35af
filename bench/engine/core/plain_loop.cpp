/*
 * Allocates n separate objects with an empty virtual update and a 200-byte payload, returned as
 * owning base pointers.
 */
#include "plain_loop.h"

namespace {
struct PlainEmpty : PlainBase {
  char payload[200] = {};
  void update() override {}
};
}  // namespace

std::vector<std::unique_ptr<PlainBase>> makePlainObjects(int n) {
  std::vector<std::unique_ptr<PlainBase>> out;
  out.reserve(size_t(n));
  for (int i = 0; i < n; ++i) out.push_back(std::make_unique<PlainEmpty>());
  return out;
}
