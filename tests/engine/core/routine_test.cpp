/*
 * Checks when coroutine routines and delayed calls by name wake, in what order routines resume,
 * and what ends them early. Each test builds its own TestEngine, which steps in fixed 1/60 s
 * frames, so times can be checked as frame numbers or left to pass by running enough frames.
 * Routines and calls write what happened into fields of their behaviour, and the tests read these
 * back together with the engine's count of pending routines and the captured log.
 */
#include <gtest/gtest.h>

#include "spy.h"

using namespace engine;
using enginetest::TestEngine;

namespace {

// Records the frame on which its routine and its delayed call wake.
struct Waker : Behaviour {
  // -1 stands for "has not woken", the same value WakeCase uses for a wait that must not end
  // within the run.
  int64_t routineWoke = -1;
  int64_t callWoke = -1;
  int calls = 0;
  std::vector<int64_t> ticks;

  Routine waitScaled(float s) {
    co_await waitSeconds(s);
    routineWoke = engine::time().frameCount;
  }
  Routine waitReal(float s) {
    co_await waitRealSeconds(s);
    routineWoke = engine::time().frameCount;
  }
  Routine waitFrame() {
    co_await nextFrame();
    routineWoke = engine::time().frameCount;
  }
  void Ring() {
    ++calls;
    callWoke = engine::time().frameCount;
  }
  void Tick() { ticks.push_back(engine::time().frameCount); }
  // invoke() and its relatives name a method by string; this table ties those strings to the
  // member functions.
  const OperationTable* operations() const override {
    // Static, so the returned pointer stays valid after the call and the Wakers share one table.
    static const auto t =
        OperationTable::of<Waker>({{"Ring", &Waker::Ring}, {"Tick", &Waker::Tick}});
    return &t;
  }
};

struct WakeCase {
  float timeScale;
  const char* wait;       // "scaled", "real", "frame", "call"
  int64_t expectedFrame;  // -1: never within the run
};

class WakeFrame : public ::testing::TestWithParam<WakeCase> {};

// Every wait starts during frame 0's updates; frames are 1/60 s of real time.
TEST_P(WakeFrame, WakesOnTheExpectedFrame) {
  const WakeCase c = GetParam();
  TestEngine t;
  Object* o = createObject("O");
  Waker* w = o->addComponent<Waker>();
  t.engine.time().setTimeScale(c.timeScale);
  // Starts the wait from inside an update. Started before the first frame instead, it would not
  // begin during frame 0's updates, on which the expected numbers rest.
  struct Starter : Behaviour {
    std::function<void()> go;
    void onUpdate() override {
      if (go) go();
      // Cleared only after the call has returned, so the wait starts once and the running function
      // is not destroyed under itself.
      go = nullptr;
    }
  };
  Starter* s = o->addComponent<Starter>();
  std::string wait = c.wait;
  s->go = [&] {
    if (wait == "scaled") w->startRoutine(w->waitScaled(1.0f));
    if (wait == "real") w->startRoutine(w->waitReal(1.0f));
    if (wait == "frame") w->startRoutine(w->waitFrame());
    if (wait == "call") w->invoke("Ring", 1.0f);
  };
  // 300 frames are 5 s of real time, far past the latest expected wake at frame 120, so a -1 left
  // over means the wait did not end.
  t.frames(300);
  int64_t woke = wait == "call" ? w->callWoke : w->routineWoke;
  EXPECT_EQ(woke, c.expectedFrame);
}

// At scale 0.5 a frame adds 1/120 s of scaled time, so 1 s takes 120 frames. At scale 0 scaled
// time stands still: scaled waits and delayed calls stay at -1, while real waits and nextFrame
// still wake.
INSTANTIATE_TEST_SUITE_P(TimeScales, WakeFrame,
                         ::testing::Values(WakeCase{1.0f, "scaled", 60},
                                           WakeCase{0.5f, "scaled", 120},
                                           WakeCase{0.0f, "scaled", -1}, WakeCase{1.0f, "real", 60},
                                           WakeCase{0.5f, "real", 60}, WakeCase{0.0f, "real", 60},
                                           WakeCase{1.0f, "frame", 1}, WakeCase{0.0f, "frame", 1},
                                           WakeCase{1.0f, "call", 60}, WakeCase{0.5f, "call", 120},
                                           WakeCase{0.0f, "call", -1}));

TEST(Routines, RunAtOnceUpToTheFirstWaitAndResumeInOrder) {
  TestEngine t;
  Object* o = createObject("O");
  std::vector<std::string> order;
  struct R : Behaviour {
    std::vector<std::string>* order;
    // The name is taken by value so the coroutine keeps its own copy; the temporary made at the
    // call is gone when the routine resumes.
    Routine step(std::string name) {
      order->push_back(name + "0");
      co_await nextFrame();
      order->push_back(name + "1");
      co_await nextFrame();
      order->push_back(name + "2");
    }
  };
  R* r = o->addComponent<R>();
  // Must be set before startRoutine, which already runs the first push_back.
  r->order = &order;
  r->startRoutine(r->step("a"));
  r->startRoutine(r->step("b"));
  EXPECT_EQ(order, (std::vector<std::string>{"a0", "b0"}));
  t.frames(1);
  t.frames(1);
  EXPECT_EQ(order, (std::vector<std::string>{"a0", "b0", "a1", "b1", "a2", "b2"}));
  EXPECT_EQ(t.engine.pendingRoutineCount(), 0u);
}

// Counts its destruction so a test sees a routine's frame go.
struct Sentinel {
  int* destroyed;
  ~Sentinel() { ++*destroyed; }
};

TEST(Routines, OwnerDestroyedOrDeactivatedEndsTheRoutineWithoutResuming) {
  for (const char* how :
       {"destroy object", "destroy behaviour", "deactivate", "stop all", "stop one"}) {
    SCOPED_TRACE(how);
    TestEngine t;
    Object* o = createObject("O");
    struct R : Behaviour {
      int resumed = 0;
      int destroyed = 0;
      Routine run() {
        Sentinel s{&destroyed};
        // Endless, so only something outside can end the routine, and the sentinel is destroyed
        // only when the coroutine's frame is.
        for (;;) {
          co_await nextFrame();
          ++resumed;
        }
      }
    };
    R* r = o->addComponent<R>();
    Ref<R> ref(r);
    RoutineHandle h = r->startRoutine(r->run());
    t.frames(2);
    EXPECT_EQ(r->resumed, 2);
    std::string h2 = how;
    int* destroyedCount = &r->destroyed;
    int resumedBefore = r->resumed;
    if (h2 == "destroy object") destroy(o);
    if (h2 == "destroy behaviour") destroy(r);
    if (h2 == "deactivate") o->setActive(false);
    if (h2 == "stop all") r->stopAllRoutines();
    if (h2 == "stop one") r->stopRoutine(h);
    t.frames(3);
    // The counters live in the behaviour, so they are read only while it exists. When it is gone,
    // the pending count below is the evidence.
    if (ref) {
      EXPECT_EQ(ref->resumed, resumedBefore);
      EXPECT_EQ(*destroyedCount, 1);
    }
    EXPECT_EQ(t.engine.pendingRoutineCount(), 0u);
    if (h2 == "deactivate") {
      o->setActive(true);  // routines do not come back
      t.frames(2);
      EXPECT_EQ(ref->resumed, resumedBefore);
    }
  }
}

TEST(Routines, StoppingItselfWhileRunningAndWaitingForAnother) {
  TestEngine t;
  LogCapture log;
  Object* o = createObject("O");
  struct R : Behaviour {
    std::vector<std::string> seen;
    Routine child() {
      co_await waitSeconds(0.1f);
      seen.push_back("child done");
    }
    Routine parent() {
      RoutineHandle c = startRoutine(child());
      // Waits on the child's handle, so the parent goes on only after the child has ended, about
      // 0.1 s later.
      co_await c;
      seen.push_back("parent after child");
      object().setActive(false);  // stops this very routine while it runs
      seen.push_back("still in the same step");
      // The stop takes hold at this wait: the step in progress ran to its end, but nothing after
      // this line does.
      co_await nextFrame();
      seen.push_back("never");
    }
  };
  R* r = o->addComponent<R>();
  r->startRoutine(r->parent());
  t.frames(30);
  EXPECT_EQ(r->seen, (std::vector<std::string>{"child done", "parent after child",
                                               "still in the same step"}));
  EXPECT_EQ(t.engine.pendingRoutineCount(), 0u);
  // Starting a routine on an inactive object is refused with one log line.
  EXPECT_FALSE(r->startRoutine(r->child()));
  EXPECT_EQ(log.count("the object is inactive"), 1);
}

TEST(Routines, AnExceptionEndsOnlyThatRoutine) {
  TestEngine t;
  LogCapture log;
  Object* o = createObject("O");
  struct R : Behaviour {
    int after = 0;
    Routine bad() {
      co_await nextFrame();
      throw std::runtime_error("boom");
    }
    Routine good() {
      // Two waits make this routine outlast the throw in the first frame, so reaching the
      // increment shows that the frame and the other routine carried on.
      co_await nextFrame();
      co_await nextFrame();
      ++after;
    }
  };
  R* r = o->addComponent<R>();
  r->startRoutine(r->bad());
  r->startRoutine(r->good());
  t.frames(3);
  EXPECT_EQ(r->after, 1);
  EXPECT_TRUE(log.contains("Exception in a routine of R on \"O\": boom"));
}

TEST(DelayedCalls, TwiceMeansTwoRunsAndCancelDropsAll) {
  TestEngine t;
  LogCapture log;
  Object* o = createObject("O");
  Waker* w = o->addComponent<Waker>();
  w->invoke("Ring", 0.5f);
  w->invoke("Ring", 0.5f);
  EXPECT_TRUE(w->isInvoking("Ring"));
  // 0.5 s is 30 frames, so 40 leave room for both calls; the second invoke adds a run and does not
  // replace the first.
  t.frames(40);
  EXPECT_EQ(w->calls, 2);
  EXPECT_FALSE(w->isInvoking("Ring"));

  w->invoke("Ring", 0.5f);
  w->invoke("Ring", 1.0f);
  w->cancelInvoke("Ring");
  EXPECT_FALSE(w->isInvoking("Ring"));
  // 1.5 s, past both due times, so a call that survived the cancel would show in the count.
  t.frames(90);
  EXPECT_EQ(w->calls, 2);

  // Repeating: first at 0.1 s, then every 0.25 s (frames are 1/60 s).
  w->invokeRepeating("Tick", 0.1f, 0.25f);
  // One second covers the ticks at 0.1, 0.35, 0.6 and 0.85 s; the next, at 1.1 s, falls after the
  // cancel.
  t.frames(60);
  w->cancelInvoke();
  t.frames(60);
  EXPECT_EQ(w->ticks.size(), 4u);

  // Deactivation does not cancel delayed calls; destruction does.
  w->invoke("Ring", 0.1f);
  o->setActive(false);
  t.frames(10);
  EXPECT_EQ(w->calls, 3);
  o->setActive(true);
  w->invoke("Ring", 0.1f);
  destroy(o);
  t.frames(10);

  // A name no behaviour offers: one clear line.
  Object* p = createObject("P");
  Waker* w2 = p->addComponent<Waker>();
  // No frame runs before the log is checked, so the name has to be looked up when invoke is
  // called, not when the call is due.
  w2->invoke("Nope", 0.1f);
  EXPECT_EQ(log.count("offers no operation \"Nope\""), 1);
}

}  // namespace
