// Sha256 against the examples of FIPS 180-4 (and its companion example documents), fed
// whole and in pieces of odd sizes.
#include "platform/sha256.h"
#include "report/plain_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace l2bi {
namespace {

// The digest as 64 lower-case hex digits, or "" when the hash failed.
std::string FinishHex(Sha256& hasher) {
  Sha256Digest digest{};
  return hasher.Finish(&digest) ? HexBytes(digest.data(), digest.size()) : std::string();
}

std::string Digest(const std::string& message) {
  Sha256 hasher;
  hasher.Update(reinterpret_cast<const std::uint8_t*>(message.data()), message.size());
  return FinishHex(hasher);
}

TEST(Sha256Test, MatchesTheStandardsExamples) {
  struct Case {
    const char* name;
    std::string message;
    const char* digest;
  };
  const Case cases[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"the 448-bit message", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"the 896-bit message",
       "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Digest(row.message), row.digest);
  }
}

TEST(Sha256Test, AMillionAsInPiecesOfOddSizesGiveTheSameDigest) {
  const char* const kMillionAs = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
  const std::vector<std::uint8_t> as(1000000, 'a');
  const std::size_t pieceSizes[] = {1, 3, 63, 64, 65, 127, 1000, 4093, 1000000};
  for (const std::size_t piece : pieceSizes) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    Sha256 hasher;
    for (std::size_t at = 0; at < as.size(); at += piece) {
      hasher.Update(as.data() + at, std::min(piece, as.size() - at));
    }
    EXPECT_EQ(FinishHex(hasher), kMillionAs);
  }
}

TEST(Sha256Test, ADigestEndsTheMessageAndTheNextStartsEmpty) {
  Sha256 hasher;
  hasher.Update(reinterpret_cast<const std::uint8_t*>("ab"), 2);
  hasher.Update(nullptr, 0);  // nothing added
  hasher.Update(reinterpret_cast<const std::uint8_t*>("c"), 1);
  EXPECT_EQ(FinishHex(hasher), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(FinishHex(hasher), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  hasher.Update(reinterpret_cast<const std::uint8_t*>("abc"), 3);
  EXPECT_EQ(FinishHex(hasher), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace l2bi
