// The level record's reader on arbitrary bytes: it must answer without a fault, and whatever it
// accepts must survive a write and a second read unchanged.
#include <cstddef>
#include <cstdint>

#include "state/Nrbf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto first = state::nrbf::decode(std::span(data, size));
  if (!first) return 0;
  if (first.size > size) __builtin_trap();
  auto again = state::nrbf::decode(state::nrbf::encode(*first.data));
  if (!again || *again.data != *first.data) __builtin_trap();
  return 0;
}
