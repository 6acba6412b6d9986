#include "client/file_cipher.h"

#include "client/game_libraries.h"

namespace l2bi {

std::optional<std::uint32_t> FileCipherNumber(const std::uint8_t* head, std::size_t size) {
  constexpr char kText[] = "Lineage2Ver";
  constexpr std::size_t kTextUnits = sizeof kText - 1;
  constexpr std::size_t kDigits = 3;
  static_assert(2 * (kTextUnits + kDigits) == kFileCipherHeaderSize, "mark size");

  if (head == nullptr || size < kFileCipherHeaderSize) return std::nullopt;
  // Every unit of the mark is ASCII: its low byte first, then a zero.
  for (std::size_t i = 0; i < kTextUnits; ++i) {
    if (head[2 * i] != static_cast<std::uint8_t>(kText[i]) || head[2 * i + 1] != 0) return std::nullopt;
  }
  std::uint32_t number = 0;
  for (std::size_t i = kTextUnits; i < kTextUnits + kDigits; ++i) {
    const std::uint8_t digit = head[2 * i];
    if (digit < '0' || digit > '9' || head[2 * i + 1] != 0) return std::nullopt;
    number = number * 10 + (digit - '0');
  }
  return number;
}

bool IsSystemFolderName(const std::string& name) { return IsLibraryName(name, "system"); }

bool IsCipherFilePath(const std::string& below) {
  const std::size_t slash = below.find('/');
  if (slash == std::string::npos) return !below.empty();
  return below.find('/', slash + 1) == std::string::npos && slash + 1 < below.size() &&
         IsSystemFolderName(below.substr(0, slash));
}

}  // namespace l2bi
