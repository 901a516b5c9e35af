#include "engine/core/heap.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace engine {

std::thread prefaultHeap(std::size_t bytes) {
#if defined(__GLIBC__)
  // Pieces below the size the C library maps on its own, so that they are carved from the
  // heap, and so are the later allocations that reuse them.
  constexpr std::size_t kLargestFromHeap = std::size_t(32) << 20;
  constexpr std::size_t kPiece = std::size_t(8) << 20;
  constexpr std::size_t kPage = 4096;
  if (bytes == 0) return {};
  mallopt(M_MMAP_THRESHOLD, int(kLargestFromHeap));
  mallopt(M_TRIM_THRESHOLD, int(std::min<std::size_t>(2 * bytes, std::size_t(1) << 30)));
  // Taken here, so that they come from this thread's heap; touched and freed there.
  std::vector<char*> pieces;
  for (std::size_t taken = 0; taken < bytes; taken += kPiece)
    if (auto* p = static_cast<char*>(std::malloc(kPiece))) pieces.push_back(p);
  try {
    return std::thread([pieces] {
      for (char* p : pieces)
        for (std::size_t at = 0; at < kPiece; at += kPage) static_cast<volatile char*>(p)[at] = 0;
      for (char* p : pieces) std::free(p);
    });
  } catch (const std::system_error&) {
    for (char* p : pieces) std::free(p);  // no thread to be had: given back untouched
    return {};
  }
#else
  (void)bytes;
  return {};
#endif
}

}  // namespace engine
