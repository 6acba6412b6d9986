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

TEST(ClosingCountTest, SaysHowTheClientsWentWithoutEmptyParts) {
  const struct {
    std::size_t named, unnamed, withProblems;
    const char* line;
  } cases[] = {
      {56, 0, 4, "60 clients: 56 named, 4 with problems"},
      {2, 1, 2, "5 clients: 2 named, 1 not named, 2 with problems"},
      {2, 0, 0, "2 clients: 2 named"},
      {0, 3, 0, "3 clients: 0 named, 3 not named"},
      {0, 0, 1, "1 client: 0 named, 1 with problems"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ClosingCount(c.named, c.unnamed, c.withProblems), c.line);
  }
}

}  // namespace
}  // namespace l2bi
