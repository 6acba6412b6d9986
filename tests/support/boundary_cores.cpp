#include "support/boundary_cores.h"

#include <algorithm>

#include "support/pe_builder.h"

namespace l2bi {
namespace {

constexpr std::uint32_t kDataSize = 3u << 20;  // a whole number of file alignment units
constexpr std::uint32_t kCoreBase = 0x10800000;
// PeBuilder puts the headers' 0x400 bytes, then .text's 0x200, then .data: the data's first
// byte lies at this file offset.
constexpr std::uint32_t kDataFileOffset = 0x600;
constexpr std::uint32_t kPatternLength = 14;  // "\UnTemplate.h" and its zero

// Text-like filler with a zero now and then, as a library's strings and data are; it never
// holds a backslash, so no part of it can be taken for the path.
Bytes Filler(std::uint32_t size) {
  static const char kText[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ._";
  Bytes bytes(size);
  std::uint32_t state = 0x2545F491;
  for (std::uint32_t i = 0; i < size; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    bytes[i] = (state & 0x3F) == 0 ? 0 : static_cast<std::uint8_t>(kText[(state >> 8) % (sizeof kText - 1)]);
  }
  return bytes;
}

// A core whose .data section holds Filler with its path and the path's zero ending at data
// offset `patternEnd` (the offset just past the zero), or starting at the data's first byte
// when `patternEnd` is kAtDataStart; a zero before the path where there is room.
constexpr std::uint32_t kAtDataStart = 0;

BoundaryCore Core(const std::string& name, std::uint32_t patternEnd, std::uint32_t virtualSize,
                  bool mapped) {
  const std::string path = "D:\\L2\\" + name + "\\Core\\Inc\\UnTemplate.h";
  Bytes data = Filler(kDataSize);
  const auto length = static_cast<std::uint32_t>(path.size()) + 1;
  if (patternEnd == kAtDataStart) patternEnd = length;
  const std::uint32_t start = patternEnd - length;
  std::copy(path.begin(), path.end(), data.begin() + start);
  data[patternEnd - 1] = 0;
  if (start > 0) data[start - 1] = 0;
  PeBuilder pe;
  pe.imageBase = kCoreBase;
  pe.timestamp = 1234567890;
  pe.AddSection(".text", kScnText, Bytes{0xC3});  // ret
  pe.AddSection(".data", kScnData | kScnRead | kScnWrite, std::move(data), virtualSize);
  return BoundaryCore{name, pe.Build(), mapped ? std::optional<std::string>(path) : std::nullopt};
}

// The data offset of file offset `offset`.
constexpr std::uint32_t Data(std::uint32_t offset) { return offset - kDataFileOffset; }

}  // namespace

std::vector<BoundaryCore> BoundaryCores() {
  // Two block edges: one in the middle of the data, one nine tenths into the file, where
  // real cores keep the path.
  constexpr std::uint32_t kMiddle = 24 * kBoundaryBlock;
  constexpr std::uint32_t kLate = 44 * kBoundaryBlock;
  constexpr std::uint32_t kSmallerRaw = kDataSize + (1u << 20);  // an uninitialised tail
  constexpr std::uint32_t kLargerRaw = kDataSize - (256u << 10);  // raw data past the loaded size
  constexpr std::uint32_t kP = kPatternLength;
  return {
      // Raw data and VirtualSize alike.
      Core("block_end_middle", Data(kMiddle), kDataSize, true),
      Core("block_start_middle", Data(kMiddle) + kP, kDataSize, true),
      Core("block_straddle_middle", Data(kMiddle) + kP / 2, kDataSize, true),
      Core("path_across_block", Data(kMiddle) + 20, kDataSize, true),
      Core("block_end_late", Data(kLate), kDataSize, true),
      Core("block_start_late", Data(kLate) + kP, kDataSize, true),
      Core("block_straddle_late", Data(kLate) + 1, kDataSize, true),
      Core("nine_tenths", Data(kDataSize * 9 / 10), kDataSize, true),
      Core("data_first_bytes", kAtDataStart, kDataSize, true),
      Core("file_last_bytes", kDataSize, kDataSize, true),
      // Raw data smaller than VirtualSize: zeros follow the file's bytes.
      Core("smaller_raw_late", Data(kLate) + kP / 2, kSmallerRaw, true),
      Core("smaller_raw_last_bytes", kDataSize, kSmallerRaw, true),
      // Raw data larger than VirtualSize: what lies past the loaded size is not mapped.
      Core("larger_raw_loaded_end", kLargerRaw, kLargerRaw, true),
      Core("larger_raw_past_loaded", kLargerRaw + kP, kLargerRaw, false),
      Core("larger_raw_across_loaded", kLargerRaw + kP / 2, kLargerRaw, false),
      Core("larger_raw_file_last_bytes", kDataSize, kLargerRaw, false),
  };
}

}  // namespace l2bi
