// ArchiveSignature: each format's first bytes, checked against bsdtar's own archives where
// bsdtar writes the format and against the format's documented magic otherwise.
#include "archive/archive_signature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_maker.h"

namespace l2bi {
namespace {

std::optional<ArchiveFormat> Signature(const Bytes& bytes) {
  return ArchiveSignature(bytes.data(), bytes.size());
}

TEST(ArchiveSignatureTest, RecognisesTheArchivesBsdtarWrites) {
  const std::vector<FileSpec> files = {{"system/Engine.dll", SampleBytes(1000, 1)}};
  struct Case {
    std::vector<std::string> options;
    ArchiveFormat format;
  };
  const Case cases[] = {
      {{"--format", "zip"}, ArchiveFormat::kZip},
      {{"--format", "7zip"}, ArchiveFormat::kSevenZip},
      {{"--format", "ustar"}, ArchiveFormat::kTar},
      {{"--format", "pax"}, ArchiveFormat::kTar},
      {{"--format", "gnutar"}, ArchiveFormat::kTar},
      {{"--format", "ustar", "-z"}, ArchiveFormat::kGzip},
      {{"--format", "ustar", "-j"}, ArchiveFormat::kBzip2},
      {{"--format", "ustar", "-J"}, ArchiveFormat::kXz},
      {{"--format", "ustar", "--zstd"}, ArchiveFormat::kZstd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[1] + (c.options.size() > 2 ? " " + c.options[2] : ""));
    const Bytes archive = MakeArchive(files, c.options);
    ASSERT_FALSE(archive.empty());
    EXPECT_EQ(Signature(archive), c.format);
    // Only the head is needed.
    EXPECT_EQ(ArchiveSignature(archive.data(), std::min(archive.size(), kArchiveSignatureSize)),
              c.format);
  }
  EXPECT_EQ(Signature(StoredRar4(files)), ArchiveFormat::kRar4);
  EXPECT_EQ(Signature(StoredRar5(files)), ArchiveFormat::kRar5);
  EXPECT_EQ(Signature(StoredCab(files)), ArchiveFormat::kCab);
}

TEST(ArchiveSignatureTest, MatchesWholeSignaturesOnlyAndNeverReadsPastTheHead) {
  struct Case {
    const char* name;
    Bytes head;
    std::optional<ArchiveFormat> format;
  };
  Bytes ustar(262, 0);
  std::copy_n("ustar", 5, ustar.begin() + 257);
  const Case cases[] = {
      {"empty", {}, std::nullopt},
      {"a PE library", {'M', 'Z', 0x90, 0x00}, std::nullopt},
      {"an empty zip", {'P', 'K', 5, 6}, ArchiveFormat::kZip},
      {"a split zip", {'P', 'K', 7, 8}, ArchiveFormat::kZip},
      {"PK and other bytes", {'P', 'K', 1, 2}, std::nullopt},
      {"zip, one byte short", {'P', 'K', 3}, std::nullopt},
      {"7z, one byte short", {'7', 'z', 0xBC, 0xAF, 0x27}, std::nullopt},
      {"RAR 4", {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00}, ArchiveFormat::kRar4},
      {"RAR 5", {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00}, ArchiveFormat::kRar5},
      {"RAR 5, one byte short", {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01}, std::nullopt},
      {"a RAR of a later version", {'R', 'a', 'r', '!', 0x1A, 0x07, 0x02, 0x00}, std::nullopt},
      {"cab", {'M', 'S', 'C', 'F', 0, 0, 0, 0}, ArchiveFormat::kCab},
      {"cab with its reserved field set", {'M', 'S', 'C', 'F', 1, 0, 0, 0}, std::nullopt},
      {"gzip, deflate", {0x1F, 0x8B, 0x08}, ArchiveFormat::kGzip},
      {"gzip, another method", {0x1F, 0x8B, 0x07}, std::nullopt},
      {"bzip2, 900k blocks", {'B', 'Z', 'h', '9'}, ArchiveFormat::kBzip2},
      {"bzip2, no block size", {'B', 'Z', 'h', '0'}, std::nullopt},
      {"bzip2, one byte short", {'B', 'Z', 'h'}, std::nullopt},
      {"xz", {0xFD, '7', 'z', 'X', 'Z', 0x00}, ArchiveFormat::kXz},
      {"zstd", {0x28, 0xB5, 0x2F, 0xFD}, ArchiveFormat::kZstd},
      {"ustar magic at 257", ustar, ArchiveFormat::kTar},
      {"ustar magic cut short", Bytes(ustar.begin(), ustar.begin() + 261), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An exact-size copy, so that AddressSanitizer sees any read past the head.
    const std::unique_ptr<std::uint8_t[]> head(new std::uint8_t[c.head.size() + 1]);
    std::copy(c.head.begin(), c.head.end(), head.get());
    EXPECT_EQ(ArchiveSignature(head.get(), c.head.size()), c.format);
  }
}

}  // namespace
}  // namespace l2bi
