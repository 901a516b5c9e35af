// The worker pool for data-parallel loops: every item of a loop runs once, loop after loop.
#include "engine/core/thread_pool.h"

#include <gtest/gtest.h>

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

}  // namespace
