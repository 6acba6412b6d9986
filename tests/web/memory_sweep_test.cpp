// The page's scan when the tab's memory runs out: every allocation it makes is failed in turn,
// and each call must come back (none may let std::bad_alloc out of its noexcept, which would
// end the module) and say what it was doing, or have done its work. This binary replaces the
// global operator new with one that can be told to fail.
// The results' step is not swept: nlohmann::json 3.11.2 allocates while it destroys a value
// (its own issue #4653), so a failure inside the JSON it makes may end the process however the
// caller guards it. Its first allocation, which comes before any JSON, is failed on its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "support/pe_builder.h"
#include "support/page_calls.h"
#include "support/worked_example.h"
#include "web/held_page_files.h"
#include "web/scan_results.h"
#include "web/web_choice.h"
#include "web/web_page.h"
#include "web/web_scan.h"

namespace {

// Allocations left before the next one fails; negative: none fails.
long allocationsLeft = -1;
// Whether the armed allocation was reached at all.
bool failed = false;

}  // namespace

void* operator new(std::size_t size) {
  if (allocationsLeft == 0) {
    allocationsLeft = -1;
    failed = true;
    throw std::bad_alloc();
  }
  if (allocationsLeft > 0) --allocationsLeft;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace l2bi {
namespace {

// Runs `call` with its `n`th allocation failed; true when the call made fewer than `n + 1`
// allocations (nothing failed), which ends a sweep.
bool WithAllocationFailed(long n, const std::function<void()>& call) {
  failed = false;
  allocationsLeft = n;
  call();
  allocationsLeft = -1;
  return !failed;
}

// The worked example's two libraries.
struct Client {
  Bytes engine = SampleEngine("Protocol 152", 1400000000);
  Bytes core = SampleCore(kWorkedPath);
};

// One client read to its answer as the page calls the main module, the scan's `n`th allocation
// failed, for each n until the scan makes no more; returns how many were failed.
long SweepTheScan(const Client& client) {
  long n = 0;
  std::string whole;
  std::vector<std::string> absorbed;
  for (;; ++n) {
    WebPage* page = l2bi_open_page();
    const std::string paths = std::string("c/system/Engine.dll") + '\0' + "c/system/Core.dll" + '\0';
    WebChoice* choice = l2bi_choose(paths.data(), static_cast<std::uint32_t>(paths.size()));
    EXPECT_NE(page, nullptr);
    EXPECT_NE(choice, nullptr);
    WebScanResult* result = l2bi_new_scan(page, choice, 0);
    EXPECT_NE(result, nullptr);
    const std::uint32_t engine = PageFiles::Held().Hold(client.engine);
    const std::uint32_t core = PageFiles::Held().Hold(client.core);
    l2bi_give_library(result, 0, 0, engine, static_cast<double>(client.engine.size()), "");
    l2bi_give_library(result, 1, 0, core, static_cast<double>(client.core.size()), "");
    const bool done = WithAllocationFailed(n, [&] { l2bi_scan(result); });
    l2bi_make_results(result, 0, 0);
    // A failure is said, or it was one the code has a way around (the standard library asks
    // for some scratch memory it can do without), and the result is that of a call where
    // nothing failed.
    const std::string problem = l2bi_result_problem(result);
    const std::string shown = l2bi_result_shown(result);
    if (done) {
      EXPECT_EQ(problem, "");
      whole = shown;
    } else if (problem.empty()) {
      absorbed.push_back(shown);
    } else {
      EXPECT_EQ(problem.rfind("This tab ran out of memory ", 0), 0u) << "allocation " << n << ": " << problem;
      // What is shown is then whole JSON or nothing, never the start of it.
      EXPECT_TRUE(shown.empty() || shown.back() == '}') << "allocation " << n;
    }
    l2bi_free_result(result);
    l2bi_free_choice(choice);
    l2bi_free_page(page);
    PageFiles::Held().files.clear();
    if (done) break;
  }
  for (const std::string& shown : absorbed) EXPECT_EQ(shown, whole);
  return n;
}

TEST(PageMemoryTest, EveryAllocationOfAScanThatFailsIsSaidAndNoneEndsTheModule) {
  const Client client;
  EXPECT_GT(SweepTheScan(client), 0);
}

// A folder's name long enough that copying it allocates, as real folders' names are.
TEST(PageMemoryTest, TheFirstAllocationOfTheResultsFailingIsSaid) {
  const Client client;
  WebPage* page = l2bi_open_page();
  const std::string folder = "Lineage II Classic, kept on the second disk/system/";
  const std::string paths = folder + "Engine.dll" + '\0' + folder + "Core.dll" + '\0';
  WebChoice* choice = l2bi_choose(paths.data(), static_cast<std::uint32_t>(paths.size()));
  WebScanResult* result = l2bi_new_scan(page, choice, 0);
  ASSERT_NE(result, nullptr);
  l2bi_give_library(result, 0, 0, PageFiles::Held().Hold(client.engine),
                    static_cast<double>(client.engine.size()), "");
  l2bi_give_library(result, 1, 0, PageFiles::Held().Hold(client.core),
                    static_cast<double>(client.core.size()), "");
  l2bi_scan(result);
  EXPECT_FALSE(WithAllocationFailed(0, [&] { l2bi_make_results(result, 1, 0); }));
  EXPECT_EQ(std::string(l2bi_result_problem(result)).rfind("This tab ran out of memory ", 0), 0u)
      << l2bi_result_problem(result);
  l2bi_free_result(result);
  l2bi_free_choice(choice);
  l2bi_free_page(page);
  PageFiles::Held().files.clear();
}

}  // namespace
}  // namespace l2bi
