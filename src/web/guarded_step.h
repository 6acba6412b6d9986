// The page's script calls C++ across WebAssembly, where an exception that escapes arrives as
// a bare number (the address of the thrown object). Each step of an entry point therefore
// runs guarded: whatever it throws becomes a sentence a person can read.
#pragma once

#include <cstddef>

namespace l2bi {

// A plain-language sentence about a step that failed, kept in a fixed buffer inside its
// owner: making it needs no memory, so it can be made when memory has run out. Only the
// first failure is kept; later ones are its echoes. A sentence too long for the buffer is
// cut; it is always zero-terminated.
class StepProblem {
 public:
  bool empty() const { return size_ == 0; }
  const char* text() const { return text_; }

  // "This tab ran out of memory <doing>: …"
  void SetOutOfMemory(const char* doing) noexcept;
  // "The page stopped on an unexpected error while <doing> (<what>): …"; `what` may be null.
  void SetUnexpected(const char* doing, const char* what) noexcept;
  // One of the two above, for the exception being handled now. Called only in a handler.
  void SetFromCurrentException(const char* doing) noexcept;

 private:
  // Appends at most `most` bytes of `text`, as many as fit.
  void Append(const char* text, std::size_t most = kCapacity) noexcept;

  static constexpr std::size_t kCapacity = 400;
  char text_[kCapacity] = {};
  std::size_t size_ = 0;
};

// Runs `step`. True when it returned; false when it threw, with the failure described in
// `problem` (what was being done is `doing`: "making the JSON line"). Nothing thrown leaves
// this function.
template <typename Step>
bool RunGuarded(const char* doing, StepProblem& problem, Step&& step) noexcept {
  try {
    step();
    return true;
  } catch (...) {
    // One handler here, and the kinds told apart once, in StepProblem: each step's copy of
    // this function stays small, which the page's download pays for.
    problem.SetFromCurrentException(doing);
  }
  return false;
}

}  // namespace l2bi
