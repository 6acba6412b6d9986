// The Windows hasher (BCrypt) against the examples of FIPS 180-4, run once under Wine:
// prints one line per example and exits 0 only when every digest matches. There is no
// test framework in the cross build, hence a plain program.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sha256.h"
#include "report/plain_text.h"

namespace {

// The digest as 64 lower-case hex digits, or "" when the hash failed.
std::string FinishHex(l2bi::Sha256& hasher) {
  l2bi::Sha256Digest digest{};
  return hasher.Finish(&digest) ? l2bi::HexBytes(digest.data(), digest.size()) : std::string();
}

bool Check(const char* name, const std::string& actual, const char* expected) {
  const bool match = actual == expected;
  std::printf("%s %s: %s\n", match ? "ok  " : "FAIL", name, actual.empty() ? "(no digest)" : actual.c_str());
  return match;
}

std::string Digest(const char* message) {
  l2bi::Sha256 hasher;
  hasher.Update(reinterpret_cast<const std::uint8_t*>(message), std::strlen(message));
  return FinishHex(hasher);
}

}  // namespace

int main() {
  const char* const kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  const char* const kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  bool all = true;
  all &= Check("abc", Digest("abc"), kAbc);
  all &= Check("empty", Digest(""), kEmpty);
  all &= Check("448-bit message", Digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
               "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");

  // A million 'a's in pieces of 4093 bytes, then the same hasher again for "abc".
  l2bi::Sha256 hasher;
  const std::vector<std::uint8_t> as(1000000, 'a');
  for (std::size_t at = 0; at < as.size(); at += 4093) {
    hasher.Update(as.data() + at, as.size() - at < 4093 ? as.size() - at : 4093);
  }
  all &= Check("a million a's in odd pieces", FinishHex(hasher),
               "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  hasher.Update(reinterpret_cast<const std::uint8_t*>("abc"), 3);
  all &= Check("abc after a finished digest", FinishHex(hasher), kAbc);
  return all ? 0 : 1;
}
