#include "web/guarded_step.h"

#include <exception>
#include <new>

namespace l2bi {

namespace {

// What an exception says is cut to this, so that the sentence's end always fits.
constexpr std::size_t kMaxDetail = 120;

}  // namespace

void StepProblem::Append(const char* text, std::size_t most) noexcept {
  for (; *text != '\0' && most > 0 && size_ + 1 < kCapacity; ++text, --most) {
    text_[size_++] = *text;
  }
  text_[size_] = '\0';
}

// The scanner is the way out in both cases: it has no such memory bound, and it reports
// the same facts from the same code.
void StepProblem::SetOutOfMemory(const char* doing) noexcept {
  if (!empty()) return;
  Append("This tab ran out of memory ");
  Append(doing);
  Append(": a web page has far less memory than a program has. l2buildinfo-scan reads the "
         "same files without that limit.");
}

void StepProblem::SetUnexpected(const char* doing, const char* what) noexcept {
  if (!empty()) return;
  Append("The page stopped on an unexpected error while ");
  Append(doing);
  if (what != nullptr && *what != '\0') {
    Append(" (");
    Append(what, kMaxDetail);
    Append(")");
  }
  Append(". l2buildinfo-scan reads the same files and may say more.");
}

void StepProblem::SetFromCurrentException(const char* doing) noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    SetOutOfMemory(doing);
  } catch (const std::exception& error) {
    SetUnexpected(doing, error.what());
  } catch (...) {
    SetUnexpected(doing, nullptr);
  }
}

}  // namespace l2bi
