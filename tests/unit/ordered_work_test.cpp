#include "platform/threads.h"

#include "platform/ordered_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace l2bi {
namespace {

TEST(RunOrderedTest, EmitsEveryResultInOrderWhateverOrderTheWorkEnds) {
  for (const unsigned jobs : {1u, 2u, 8u, 64u}) {
    SCOPED_TRACE(jobs);
    constexpr std::size_t kCount = 300;
    std::vector<int> results(kCount, -1);
    std::vector<std::size_t> emitted;
    std::atomic<unsigned> widestWorker{0};
    const bool completed = RunOrdered(
        kCount, jobs, 16,
        [&](std::size_t i, unsigned worker) {
          // Early items take longest, so later ones finish first on other threads.
          if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
          results[i] = static_cast<int>(i * 3);
          unsigned seen = widestWorker.load();
          while (worker > seen && !widestWorker.compare_exchange_weak(seen, worker)) {
          }
        },
        [&](std::size_t i) {
          EXPECT_EQ(results[i], static_cast<int>(i * 3));  // its work has returned
          emitted.push_back(i);
          return true;
        });
    EXPECT_TRUE(completed);
    ASSERT_EQ(emitted.size(), kCount);
    for (std::size_t i = 0; i < kCount; ++i) EXPECT_EQ(emitted[i], i);
    EXPECT_LT(widestWorker.load(), jobs);
  }
}

TEST(RunOrderedTest, AFailedEmitStopsNewWorkAtOnce) {
  for (const unsigned jobs : {1u, 4u}) {
    SCOPED_TRACE(jobs);
    std::atomic<std::size_t> started{0};
    std::size_t emitted = 0;
    const bool completed = RunOrdered(
        10000, jobs, 8, [&](std::size_t, unsigned) { ++started; },
        [&](std::size_t i) {
          ++emitted;
          return i < 2;  // the third result cannot be written
        });
    EXPECT_FALSE(completed);
    EXPECT_EQ(emitted, 3u);
    // Only what the window let run ahead was scanned, not the rest of the 10,000.
    EXPECT_LE(started.load(), 3u + 8u);
  }
}

TEST(RunOrderedTest, WorkNeverRunsFurtherAheadOfTheOutputThanTheWindow) {
  std::atomic<std::size_t> emittedSoFar{0};
  std::atomic<std::size_t> furthestAhead{0};
  constexpr std::size_t kWindow = 5;
  RunOrdered(
      200, 8, kWindow,
      [&](std::size_t i, unsigned) {
        const std::size_t ahead = i - emittedSoFar.load();
        std::size_t seen = furthestAhead.load();
        while (ahead > seen && !furthestAhead.compare_exchange_weak(seen, ahead)) {
        }
      },
      [&](std::size_t) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        ++emittedSoFar;
        return true;
      });
  EXPECT_LT(furthestAhead.load(), kWindow);
}

TEST(RunOrderedTest, NothingToDoCallsNothing) {
  bool called = false;
  EXPECT_TRUE(RunOrdered(
      0, 4, 4, [&](std::size_t, unsigned) { called = true; },
      [&](std::size_t) {
        called = true;
        return true;
      }));
  EXPECT_FALSE(called);
}

// Calls that wait (here: sleep) rather than compute let the run grow past one thread per
// processor, up to the jobs asked for; ids stay below the jobs.
TEST(RunOrderedTest, WaitingCallsStartThreadsBeyondTheProcessors) {
  const unsigned processors = ProcessorCount();
  const unsigned jobs = processors + 8;
  std::atomic<unsigned> widestWorker{0};
  std::size_t emitted = 0;
  EXPECT_TRUE(RunOrdered(
      400, jobs, 64,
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
