#include "platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

}  // namespace
}  // namespace l2bi
