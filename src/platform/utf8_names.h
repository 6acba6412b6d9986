// A UTF-8 character set for the calling thread while a library converts text to it.
// libarchive converts the names it reads to the character set of the calling thread's
// locale. A program that never calls setlocale runs in the C locale, whose set is ASCII:
// every other name would be lost (a 7z's names are UTF-16, a zip's often UTF-8). So the
// archive reader's calls run in a UTF-8 locale of their own, on the calling thread only. On
// Windows libarchive keeps names as UTF-16 and converts them to UTF-8 itself: nothing is
// switched there.
#pragma once

#include <memory>

namespace l2bi {

class Utf8Names {
 public:
  Utf8Names();
  ~Utf8Names();
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

  // Switches the calling thread to UTF-8, making the locale when a call first needs it:
  // telling whether a file is an archive converts no name, and a folder search asks that of
  // every file. Where the system has no UTF-8 locale the thread's own stays.
  void Enter();
  // Switches the thread back to the locale Enter found; nothing when Enter switched nothing.
  void Leave();

 private:
  struct Locales;
  std::unique_ptr<Locales> locales_;
};

// Enters the UTF-8 locale for one call and leaves it however the call ends.
class InUtf8 {
 public:
  explicit InUtf8(Utf8Names& names) : names_(names) { names_.Enter(); }
  ~InUtf8() { names_.Leave(); }
  InUtf8(const InUtf8&) = delete;
  InUtf8& operator=(const InUtf8&) = delete;

 private:
  Utf8Names& names_;
};

}  // namespace l2bi
