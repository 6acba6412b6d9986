// The count a person at a terminal sees during a long scan: nothing for a short one, the
// clients found so far while the search goes on, then the whole count, and nothing left of
// it once cleared.
#include "scanner/progress_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace l2bi {
namespace {

TEST(ProgressLineTest, CountsTheClientsFoundSoFarUntilTheSearchEnds) {
  testing::internal::CaptureStderr();
  {
    ProgressLine progress(true);
    progress.Found();
    progress.Found();
    progress.Count();  // within the first second: shows nothing
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    progress.Found();
    progress.Count();
    progress.SearchEnded();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    progress.Count();
    progress.Clear();
  }
  // The shorter line covers the longer one before it, and the clearing covers both.
  const std::string first = "scanned 2 of 3 clients found so far";
  const std::string second = "scanned 3 of 3 clients";
  const std::string cover(first.size() - second.size(), ' ');
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\r" + first + "\r" + second + cover + "\r" +
                                                        std::string(first.size(), ' ') + "\r");
}

TEST(ProgressLineTest, ShowsNothingWhenStandardErrorIsNoTerminal) {
  testing::internal::CaptureStderr();
  {
    ProgressLine progress(false);
    progress.Found();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    progress.Count();
    progress.Clear();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace l2bi
