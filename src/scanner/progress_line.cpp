#include "scanner/progress_line.h"

#include <cstdio>
#include <string>

namespace l2bi {
namespace {

constexpr long long kQuietMs = 1000;   // short scans show nothing
constexpr long long kIntervalMs = 100;

}  // namespace

ProgressLine::ProgressLine(bool shown) : shown_(shown), start_(Clock::now()) {}

void ProgressLine::Count() {
  const std::size_t done = ++done_;
  if (!shown_) return;
  const long long elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
  if (elapsed < kQuietMs || elapsed - lastShownMs_.load() < kIntervalMs) return;
  // One writer at a time; a thread that finds the line busy just skips its update.
  if (writing_.test_and_set()) return;
  lastShownMs_ = elapsed;
  const std::string line = "scanned " + std::to_string(done) + " of " +
                           std::to_string(found_.load()) + " clients" +
                           (searchEnded_ ? "" : " found so far");
  // Spaces cover what a longer line before it left ("found so far" goes once the search
  // ends).
  const std::string shown = line.size() < width_ ? line + std::string(width_ - line.size(), ' ')
                                                 : line;
  std::fprintf(stderr, "\r%s", shown.c_str());
  std::fflush(stderr);
  width_ = shown.size();
  writing_.clear();
}

void ProgressLine::Clear() {
  if (!shown_ || width_ == 0) return;
  // Spaces rather than an escape sequence: older Windows consoles show escapes as text.
  std::fprintf(stderr, "\r%s\r", std::string(width_, ' ').c_str());
  std::fflush(stderr);
  width_ = 0;
}

}  // namespace l2bi
