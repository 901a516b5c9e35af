// Heap memory faulted in ahead: the calling thread's next allocations find their pages ready.
#include "engine/core/heap.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define DH_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define DH_SANITIZED_HEAP 1
#endif

namespace {

long faultsOfThisThread() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_minflt;
}

// The faults of this thread while it fills `bytes` at `p`.
long faultsFilling(void* p, size_t bytes) {
  const long before = faultsOfThisThread();
  std::memset(p, 1, bytes);
  return faultsOfThisThread() - before;
}

TEST(Heap, PagesFaultedInAheadServeTheNextAllocationsOfTheCallingThread) {
#if defined(DH_SANITIZED_HEAP)
  GTEST_SKIP() << "the sanitizer's allocator keeps a heap of its own";
#else
  constexpr size_t kBytes = size_t(16) << 20, kPages = kBytes / 4096;
  // Fresh pages: about one fault each (the measure sees them).
  void* fresh = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(fresh, MAP_FAILED);
  EXPECT_GT(faultsFilling(fresh, kBytes), long(kPages / 2));
  munmap(fresh, kBytes);

  std::thread toucher = engine::prefaultHeap(kBytes + (size_t(8) << 20));
  if (!toucher.joinable()) GTEST_SKIP() << "no control of this C library's heap";
  toucher.join();
  // Allocations below the prefaulted size, a few of them, as a frame's buffers would be.
  void* a = std::malloc(kBytes / 2);
  void* b = std::malloc(kBytes / 4);
  void* c = std::malloc(kBytes / 4);
  ASSERT_TRUE(a && b && c);
  const long faults =
      faultsFilling(a, kBytes / 2) + faultsFilling(b, kBytes / 4) + faultsFilling(c, kBytes / 4);
  EXPECT_LT(faults, long(kPages / 20)) << "the allocations were given fresh pages";
  std::free(a);
  std::free(b);
  std::free(c);
#endif
}

TEST(Heap, NothingAskedNothingDone) {
  std::thread none = engine::prefaultHeap(0);
  EXPECT_FALSE(none.joinable());
}

}  // namespace
