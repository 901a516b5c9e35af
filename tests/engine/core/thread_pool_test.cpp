// The worker pool for data-parallel loops: every item of a loop runs once, loop after loop.
#include "engine/core/thread_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

TEST(ThreadPool, EveryItemRunsOnce) {
  engine::ThreadPool pool(4);
  std::vector<std::atomic<int>> hits(10007);
  for (int round = 0; round < 3; ++round)
    pool.run(10007, 16, [&](uint32_t b, uint32_t e) {
      for (uint32_t i = b; i < e; ++i) hits[i]++;
    });
  for (auto& h : hits) EXPECT_EQ(h.load(), 3);
}

// Loops of every size one after the other, each with its own body and items: pieces are claimed
// without a lock, so a worker that comes late to a loop must claim nothing of it (under the
// address sanitizer a call into a finished loop's body writes freed memory).
TEST(ThreadPool, BackToBackLoopsRunEachItemOnceAndOnlyInTheirOwnLoop) {
  engine::ThreadPool pool(8);
  int wrong = 0;
  for (uint32_t round = 0; round < 3000; ++round) {
    const uint32_t count = 1 + round % 97 * 5;
    std::vector<int> hits(count);
    pool.run(count, 1 + round % 4, [&hits](uint32_t b, uint32_t e) {
      for (uint32_t i = b; i < e; ++i) ++hits[i];
    });
    wrong += int(std::count_if(hits.begin(), hits.end(), [](int h) { return h != 1; }));
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
