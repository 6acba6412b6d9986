#include "platform/threads.h"

#include "platform/ordered_work.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace l2bi {
namespace {

// Makes `count` items that each need work.
std::function<Produced(std::size_t)> Items(std::size_t count) {
  return [count](std::size_t i) { return i < count ? Produced::kWork : Produced::kEnd; };
}

// Every third item needs no work (as a line the search met); the caller keeps each item in
// slot i % window, which is safe only if item i is made after item i - window was emitted.
TEST(RunOrderedTest, EmitsEveryItemInOrderWhateverOrderTheWorkEnds) {
  for (const unsigned jobs : {1u, 2u, 8u, 64u}) {
    SCOPED_TRACE(jobs);
    constexpr std::size_t kCount = 300;
    constexpr std::size_t kWindow = 16;
    struct Slot {
      std::size_t item = 0;
      int result = -1;
    };
    std::vector<Slot> slots(kWindow);
    std::vector<std::size_t> emitted;
    std::atomic<unsigned> widestWorker{0};
    std::atomic<int> workedOnReady{0};
    const bool completed = RunOrdered(
        jobs, kWindow,
        [&](std::size_t i) {
          if (i == kCount) return Produced::kEnd;
          slots[i % kWindow] = Slot{i, i % 3 == 2 ? static_cast<int>(i * 3) : -1};
          return i % 3 == 2 ? Produced::kReady : Produced::kWork;
        },
        [&](std::size_t i, unsigned worker) {
          Slot& slot = slots[i % kWindow];
          if (slot.result != -1) ++workedOnReady;
          // Early items take longest, so later ones finish first on other threads.
          if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
          slot.result = static_cast<int>(slot.item * 3);
          unsigned seen = widestWorker.load();
          while (worker > seen && !widestWorker.compare_exchange_weak(seen, worker)) {
          }
        },
        [&](std::size_t i) {
          const Slot& slot = slots[i % kWindow];
          EXPECT_EQ(slot.item, i);  // not yet replaced by a later item
          EXPECT_EQ(slot.result, static_cast<int>(i * 3));  // its work has returned
          emitted.push_back(i);
          return true;
        });
    EXPECT_TRUE(completed);
    EXPECT_EQ(workedOnReady.load(), 0);
    ASSERT_EQ(emitted.size(), kCount);
    for (std::size_t i = 0; i < kCount; ++i) EXPECT_EQ(emitted[i], i);
    EXPECT_LT(widestWorker.load(), jobs);
  }
}

TEST(RunOrderedTest, AFailedEmitStopsNewItemsAndWorkAtOnce) {
  for (const unsigned jobs : {1u, 4u}) {
    SCOPED_TRACE(jobs);
    std::size_t produced = 0;
    std::atomic<std::size_t> started{0};
    std::size_t emitted = 0;
    const bool completed = RunOrdered(
        jobs, 8,
        [&](std::size_t i) {
          ++produced;
          return Items(10000)(i);
        },
        [&](std::size_t, unsigned) { ++started; },
        [&](std::size_t i) {
          ++emitted;
          return i < 2;  // the third result cannot be written
        });
    EXPECT_FALSE(completed);
    EXPECT_EQ(emitted, 3u);
    // Only what the window let run ahead was made and scanned, not the rest of the 10,000.
    EXPECT_LE(produced, 3u + 8u);
    EXPECT_LE(started.load(), 3u + 8u);
  }
}

TEST(RunOrderedTest, NothingIsMadeOrWorkedOnFurtherAheadOfTheOutputThanTheWindow) {
  std::atomic<std::size_t> emittedSoFar{0};
  std::size_t producedAhead = 0;
  std::atomic<std::size_t> workedAhead{0};
  constexpr std::size_t kWindow = 5;
  RunOrdered(
      8, kWindow,
      [&](std::size_t i) {
        producedAhead = std::max(producedAhead, i - emittedSoFar.load());
        return Items(200)(i);
      },
      [&](std::size_t i, unsigned) {
        const std::size_t ahead = i - emittedSoFar.load();
        std::size_t seen = workedAhead.load();
        while (ahead > seen && !workedAhead.compare_exchange_weak(seen, ahead)) {
        }
      },
      [&](std::size_t) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        ++emittedSoFar;
        return true;
      });
  EXPECT_LT(producedAhead, kWindow);
  EXPECT_LT(workedAhead.load(), kWindow);
}

// Items are made while earlier ones are worked on: making the fourth waits until the work
// on the first has begun, which never happens if all items must be made first.
TEST(RunOrderedTest, MakesItemsWhileEarlierOnesAreWorkedOn) {
  for (const unsigned jobs : {1u, 4u}) {
    SCOPED_TRACE(jobs);
    std::mutex lock;
    std::condition_variable firstBegun;
    bool begun = false;
    bool sawIt = false;
    EXPECT_TRUE(RunOrdered(
        jobs, 16,
        [&](std::size_t i) {
          if (i == 3) {
            std::unique_lock<std::mutex> held(lock);
            sawIt = firstBegun.wait_for(held, std::chrono::seconds(10), [&] { return begun; });
          }
          return Items(6)(i);
        },
        [&](std::size_t i, unsigned) {
          if (i != 0) return;
          const std::lock_guard<std::mutex> held(lock);
          begun = true;
          firstBegun.notify_all();
        },
        [](std::size_t) { return true; }));
    EXPECT_TRUE(sawIt);
  }
}

// A single item (one client named on the command line) starts no thread: the calling
// thread works on it itself.
TEST(RunOrderedTest, ASingleItemIsWorkedOnByTheCallingThread) {
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id workedOn;
  unsigned workerId = 99;
  std::size_t emitted = 0;
  EXPECT_TRUE(RunOrdered(
      8, 16, Items(1),
      [&](std::size_t, unsigned worker) {
        workedOn = std::this_thread::get_id();
        workerId = worker;
      },
      [&](std::size_t) { return ++emitted > 0; }));
  EXPECT_EQ(emitted, 1u);
  EXPECT_EQ(workedOn, caller);
  EXPECT_EQ(workerId, 0u);
}

TEST(RunOrderedTest, NothingToDoCallsNothing) {
  for (const unsigned jobs : {1u, 4u}) {
    SCOPED_TRACE(jobs);
    bool called = false;
    EXPECT_TRUE(RunOrdered(
        jobs, 4, Items(0), [&](std::size_t, unsigned) { called = true; },
        [&](std::size_t) {
          called = true;
          return true;
        }));
    EXPECT_FALSE(called);
  }
}

// Calls that wait (here: sleep) rather than compute let the run grow past one thread per
// processor, up to the jobs asked for; ids stay below the jobs.
TEST(RunOrderedTest, WaitingCallsStartThreadsBeyondTheProcessors) {
  const unsigned processors = ProcessorCount();
  const unsigned jobs = processors + 8;
  std::atomic<unsigned> widestWorker{0};
  std::size_t emitted = 0;
  EXPECT_TRUE(RunOrdered(
      jobs, 64, Items(400),
      [&](std::size_t, unsigned worker) {
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        unsigned seen = widestWorker.load();
        while (worker > seen && !widestWorker.compare_exchange_weak(seen, worker)) {
        }
      },
      [&](std::size_t) { return ++emitted > 0; }));
  EXPECT_EQ(emitted, 400u);
  EXPECT_GE(widestWorker.load(), processors);
  EXPECT_LT(widestWorker.load(), jobs);
}

// Items that need no work are emitted without ever being taken; once they are, their slots
// hold later items, and the next item taken is still the one waiting for work.
TEST(OrderedWorkTest, TakesTheWaitingItemAfterReadyOnesWereEmittedPastIt) {
  OrderedWork state(4);
  for (int k = 0; k < 4; ++k) state.Produce(Produced::kReady);  // items 0 to 3
  for (int k = 0; k < 4; ++k) {
    ASSERT_TRUE(state.ReadyToEmit());
    state.Emitted();
  }
  state.Produce(Produced::kReady);  // item 4, in slot 0
  state.Produce(Produced::kWork);   // item 5, in slot 1
  bool finished = true;
  EXPECT_EQ(state.Take(&finished), std::optional<std::size_t>(5));
  EXPECT_FALSE(finished);
  EXPECT_EQ(state.Take(&finished), std::nullopt);
  EXPECT_FALSE(finished);  // more may come
  state.Produce(Produced::kEnd);
  state.Done(5);
  EXPECT_EQ(state.Take(&finished), std::nullopt);
  EXPECT_TRUE(finished);
}

// Each row: the threads running, then the calls of one round as (seconds, processor
// seconds); the threads to start after the round's last call, none before it.
TEST(ThreadGrowthTest, DoublesOnlyAfterARoundThatMostlyWaited) {
  struct Call {
    double seconds;
    std::optional<double> processor;  // none: the system could not tell
  };
  struct Case {
    const char* name;
    std::size_t started;
    std::vector<Call> round;
    std::size_t more;
  };
  const std::vector<Case> cases = {
      {"computing throughout", 8, std::vector<Call>(8, {0.05, 0.05}), 0},
      {"just over half on a processor", 8, std::vector<Call>(8, {0.05, 0.026}), 0},
      {"waiting: double", 8, std::vector<Call>(8, {0.05, 0.01}), 8},
      {"waiting near the most", 48, std::vector<Call>(48, {0.05, 0.0}), 16},
      {"at the most", 64, std::vector<Call>(64, {0.05, 0.0}), 0},
      {"no processor clock: counts as computing", 8,
       std::vector<Call>(8, {0.05, std::nullopt}), 0},
      {"a round shorter than a quarter second", 8, std::vector<Call>(8, {0.03, 0.0}), 0},
      {"a short round's calls go on until it is long enough", 8,
       std::vector<Call>(9, {0.03, 0.0}), 8},
      {"one long wait outweighs seven calls that computed", 8,
       {{0.4, 0.0}, {0.05, 0.05}, {0.05, 0.05}, {0.05, 0.05}, {0.05, 0.05}, {0.05, 0.05},
        {0.05, 0.05}, {0.05, 0.05}},
       8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ThreadGrowth growth(8, 64);  // at most 64 threads
    for (std::size_t k = 0; k + 1 < c.round.size(); ++k) {
      EXPECT_EQ(growth.Finished(c.round[k].seconds, c.round[k].processor, c.started), 0u);
    }
    EXPECT_EQ(growth.Finished(c.round.back().seconds, c.round.back().processor, c.started), c.more);
  }
}

TEST(ThreadGrowthTest, StartsWithOnePerProcessorOrFewer) {
  EXPECT_EQ(ThreadGrowth(8, 64).Initial(), 8u);
  EXPECT_EQ(ThreadGrowth(8, 3).Initial(), 3u);
  EXPECT_EQ(ThreadGrowth(1, 64).Initial(), 1u);
}

// After a round that decided, the next round counts from nothing: a waiting round followed
// by a computing one starts threads once.
TEST(ThreadGrowthTest, EachRoundDecidesAlone) {
  ThreadGrowth growth(2, 64);
  EXPECT_EQ(growth.Finished(0.2, 0.0, 2), 0u);
  EXPECT_EQ(growth.Finished(0.2, 0.0, 2), 2u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(growth.Finished(0.1, 0.1, 4), 0u);
  EXPECT_EQ(growth.Finished(0.1, 0.1, 4), 0u);
}

}  // namespace
}  // namespace l2bi
