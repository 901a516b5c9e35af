// The worker's timed tasks and the hand-off of events to the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/adsdk/ad_services.h"
#include "engine/core/engine.h"

using namespace engine::adsdk;

TEST(AdWorker, RunsTasksOnItsOwnThreadOnceTheClockReachesThem) {
  AdWorker worker;
  std::mutex m;
  std::vector<int> ran;
  std::atomic<bool> offMain{true};
  const auto mainId = std::this_thread::get_id();
  auto task = [&](int n) {
    return [&, n] {
      if (std::this_thread::get_id() == mainId) offMain = false;
      std::lock_guard lock(m);
      ran.push_back(n);
    };
  };
  worker.post(1.0, task(3));
  worker.post(0.5, task(1));
  worker.post(0.5, task(2));  // same moment: in posting order
  worker.advanceTo(0.4);
  worker.waitIdle();
  EXPECT_TRUE(ran.empty());
  worker.advanceTo(0.5);
  worker.waitIdle();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  worker.advanceTo(0.2);  // never backwards
  worker.advanceTo(1.0);
  worker.waitIdle();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(offMain);
}

TEST(AdWorker, WaitIdleCoversTasksThatDueTasksPost) {
  AdWorker worker;
  std::atomic<int> depth{0};
  std::function<void()> chain = [&] {
    if (++depth < 50) worker.post(0, chain);
  };
  worker.post(0, chain);
  worker.waitIdle();
  EXPECT_EQ(depth, 50);
}

TEST(AdWorker, StopJoinsAndDropsWhatHasNotRun) {
  auto held = std::make_shared<int>(7);
  std::atomic<bool> ran{false};
  {
    AdWorker worker;
    worker.post(100.0, [held, &ran] { ran = true; });
    worker.stop();
    worker.post(0, [&ran] { ran = true; });  // after stop: dropped
    worker.advanceTo(1000);
    worker.waitIdle();  // returns at once once stopped
  }
  EXPECT_FALSE(ran);
  EXPECT_EQ(held.use_count(), 1);  // the dropped task released what it held
}

TEST(MainThreadQueue, ManyProducersLoseNothingAndKeepEachProducersOrder) {
  MainThreadQueue queue;
  constexpr int kThreads = 4, kEach = 2000;
  std::vector<std::vector<int>> seen(kThreads);
  int offMain = 0;
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t)
    producers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        queue.post([&, t, i] {
          if (!queue.onMainThread()) ++offMain;
          seen[size_t(t)].push_back(i);
        });
    });
  for (auto& p : producers) p.join();
  EXPECT_EQ(queue.drain(), size_t(kThreads * kEach));
  EXPECT_EQ(offMain, 0);
  for (const auto& s : seen) {
    ASSERT_EQ(s.size(), size_t(kEach));
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(s[size_t(i)], i);
  }
}

TEST(MainThreadQueue, AFailingHandlerDoesNotDropTheOthers) {
  MainThreadQueue queue;
  engine::LogCapture log;
  int ran = 0;
  queue.post([&] { ++ran; });
  queue.post([] { throw std::runtime_error("broken handler"); });
  queue.post([&] { ++ran; });
  EXPECT_EQ(queue.drain(), 3u);
  EXPECT_EQ(ran, 2);
  EXPECT_TRUE(log.contains("broken handler"));
}

// Events raised on the worker during one frame all run on the main thread in the next frame's
// input stage, and none before it.
TEST(AdServices, EventsFromTheWorkerRunOnTheMainThreadInTheNextFrame) {
  engine::Engine e;
  AdServices& ads = install(e, AdSettings{});
  constexpr int kEvents = 1000;
  std::atomic<int> handled{0};
  std::atomic<int> offMain{0};
  auto queue = ads.mainThread();
  e.frame(1 / 60.0f);
  for (int i = 0; i < kEvents; ++i)
    ads.worker().post(0, [&, queue] {
      queue->post([&, queue] {
        if (!queue->onMainThread()) ++offMain;
        ++handled;
      });
    });
  ads.worker().waitIdle();
  EXPECT_EQ(handled, 0);  // raised, not yet handed over
  EXPECT_EQ(queue->pendingCount(), size_t(kEvents));
  e.frame(1 / 60.0f);
  EXPECT_EQ(handled, kEvents);
  EXPECT_EQ(offMain, 0);
}

TEST(AdServices, DestroyingTheEngineJoinsTheWorkerWithTasksPending) {
  auto held = std::make_shared<int>(1);
  {
    engine::Engine e;
    AdServices& ads = install(e, AdSettings{});
    ads.worker().post(50.0, [held] {});
    e.frame(1 / 60.0f);
  }
  EXPECT_EQ(held.use_count(), 1);
}

// Without waiting for the worker, answers come in whatever frame they are ready, and still
// only on the main thread.
TEST(AdServices, FreeRunningAnswersArriveInALaterFrameOnTheMainThread) {
  engine::Engine e;
  AdSettings s;
  s.waitForWorker = false;
  s.latency = 0;
  s.fillRate = 1;
  AdServices& ads = install(e, s);
  auto queue = ads.mainThread();
  std::vector<std::unique_ptr<RewardedAd>> adsList;
  std::atomic<int> loaded{0}, offMain{0};
  for (int i = 0; i < 20; ++i) {
    auto ad = ads.primary().createRewarded("unit-" + std::to_string(i));
    ad->onAdLoaded = [queue, &loaded, &offMain] {
      queue->post([queue, &loaded, &offMain] {
        if (!queue->onMainThread()) ++offMain;
        ++loaded;
      });
    };
    ad->loadAd(AdRequest::Builder().build());
    adsList.push_back(std::move(ad));
  }
  // Bounded by real time, not by a frame count: a busy machine may run many frames first.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (loaded < 20 && std::chrono::steady_clock::now() < giveUp) {
    e.frame(1 / 60.0f);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_EQ(loaded, 20);
  EXPECT_EQ(offMain, 0);
}
