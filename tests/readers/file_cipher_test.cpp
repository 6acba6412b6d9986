// FileCipherNumber on the heads of files: the marked ones give their number, everything
// else none.
#include "client/file_cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace l2bi {
namespace {

// `text` as UTF-16LE, each character a unit of its own (the text is ASCII).
std::vector<std::uint8_t> Wide(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  for (const char c : text) bytes.insert(bytes.end(), {static_cast<std::uint8_t>(c), 0});
  return bytes;
}

std::vector<std::uint8_t> WithTail(std::vector<std::uint8_t> head, std::vector<std::uint8_t> tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST(FileCipherNumberTest, NamesTheCipherOfAMarkedHeadAndNothingElse) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> head;
    std::optional<std::uint32_t> number;
  };
  std::vector<std::uint8_t> highByteDigit = Wide("Lineage2Ver413");
  highByteDigit[27] = 0x01;  // U+0133, not '3'
  std::vector<std::uint8_t> highByteLetter = Wide("Lineage2Ver413");
  highByteLetter[1] = 0x01;  // U+014C, not 'L'
  const std::string twice = "Lineage2Ver413Lineage2Ver413";
  const std::vector<std::uint8_t> ascii(twice.begin(), twice.end());
  std::vector<std::uint8_t> oneShort = Wide("Lineage2Ver413");
  oneShort.pop_back();
  const std::vector<std::uint8_t> encrypted = {0x9A, 0x00, 0x13, 0xF7, 0x42};

  const Case cases[] = {
      {"cipher 413", Wide("Lineage2Ver413"), 413},
      {"cipher 111", Wide("Lineage2Ver111"), 111},
      {"cipher 121", Wide("Lineage2Ver121"), 121},
      {"leading zeros", Wide("Lineage2Ver007"), 7},
      {"the bytes after the mark are not looked at", WithTail(Wide("Lineage2Ver413"), encrypted), 413},
      {"the head of a plain file", Wide("[Engine.Engine]\r\n"), std::nullopt},
      {"the mark in ASCII, twice to fill 28 bytes", ascii, std::nullopt},
      {"another case", Wide("lineage2ver413"), std::nullopt},
      {"one byte short", oneShort, std::nullopt},
      {"two digits", WithTail(Wide("Lineage2Ver41"), {0x00, 0x00}), std::nullopt},
      {"a letter for a digit", Wide("Lineage2Ver41a"), std::nullopt},
      {"the character just below the digits", Wide("Lineage2Ver/13"), std::nullopt},
      {"the character just above the digits", Wide("Lineage2Ver41:"), std::nullopt},
      {"a space for a digit", Wide("Lineage2Ver 13"), std::nullopt},
      {"a digit's unit outside ASCII", highByteDigit, std::nullopt},
      {"a letter's unit outside ASCII", highByteLetter, std::nullopt},
      {"an empty file", {}, std::nullopt},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FileCipherNumber(row.head.data(), row.head.size()), row.number);
  }
  EXPECT_EQ(FileCipherNumber(nullptr, 0), std::nullopt);
}

TEST(FileCipherNumberTest, ReadsExactlyTheMarksBytes) {
  // The mark at the very end of a buffer of exactly its size: a read past it would be
  // found by AddressSanitizer.
  const std::vector<std::uint8_t> head = Wide("Lineage2Ver413");
  ASSERT_EQ(head.size(), kFileCipherHeaderSize);
  std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[kFileCipherHeaderSize]);
  std::copy(head.begin(), head.end(), exact.get());
  EXPECT_EQ(FileCipherNumber(exact.get(), kFileCipherHeaderSize), 413u);
  for (std::size_t size = 0; size < kFileCipherHeaderSize; ++size) {
    EXPECT_EQ(FileCipherNumber(exact.get(), size), std::nullopt) << size;
  }
}

TEST(FileCipherFilesTest, AFileCountsDirectlyInTheClientsFolderOrItsSystemFolder) {
  const struct {
    const char* below;
    bool counts;
  } cases[] = {
      {"l2.ini", true},
      {"system/l2.ini", true},
      {"SYSTEM/l2.ini", true},
      {"System/L2.INI", true},
      {"", false},
      {"system/", false},                // the folder itself
      {"system", true},                  // a file of that name, not the folder
      {"maps/l2.ini", false},            // another subfolder
      {"system/sub/l2.ini", false},      // deeper than the system folder
      {"x/system/l2.ini", false},        // a system folder further down
      {"systems/l2.ini", false},         // a longer name
      {"/l2.ini", false},                // an empty folder name is no system folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.below);
    EXPECT_EQ(IsCipherFilePath(c.below), c.counts);
  }
}

}  // namespace
}  // namespace l2bi
