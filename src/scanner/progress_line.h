// A one-line count of scanned clients on standard error, for a person at a terminal
// watching a long scan; never written to a pipe or a file.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

namespace l2bi {

class ProgressLine {
 public:
  // `shown` false (standard error is not a terminal) makes every call do nothing.
  explicit ProgressLine(bool shown);

  // Counts one client as found by the search, which goes on while clients are scanned; and
  // the search's end, after which the count of clients found is the whole.
  void Found() { ++found_; }
  void SearchEnded() { searchEnded_ = true; }

  // Counts one client as scanned; from any thread. Shows the counts once a second has
  // passed since the start, at most a few times a second.
  void Count();

  // Removes the line, if one was shown, leaving the cursor where the line began.
  void Clear();

 private:
  using Clock = std::chrono::steady_clock;

  const bool shown_;
  std::atomic<std::size_t> found_{0};
  std::atomic<bool> searchEnded_{false};
  const Clock::time_point start_;
  std::atomic<std::size_t> done_{0};
  std::atomic<long long> lastShownMs_{0};
  std::atomic_flag writing_ = ATOMIC_FLAG_INIT;
  std::size_t width_ = 0;  // of the line last shown, written only while `writing_` is held
};

}  // namespace l2bi
