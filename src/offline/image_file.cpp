#include "offline/image_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "image/pe_headers.h"

namespace l2bi {
namespace {

// The optional header is read up to and including SizeOfHeaders.
constexpr std::uint64_t kOptFieldsRead = kOptSizeOfHeaders + 4;

// From a section header.
constexpr std::uint32_t kSectionHeaderSize = 40;      // IMAGE_SECTION_HEADER
constexpr std::uint32_t kSecVirtualSize = 0x08;       // Misc.VirtualSize
constexpr std::uint32_t kSecVirtualAddress = 0x0C;    // VirtualAddress
constexpr std::uint32_t kSecSizeOfRawData = 0x10;     // SizeOfRawData
constexpr std::uint32_t kSecPointerToRawData = 0x14;  // PointerToRawData
constexpr std::uint32_t kSecCharacteristics = 0x24;   // Characteristics

constexpr std::uint16_t kMachineI386 = 0x014C;
constexpr std::uint16_t kMachineIa64 = 0x0200;
constexpr std::uint16_t kMachineAmd64 = 0x8664;
constexpr std::uint16_t kMachineArm64 = 0xAA64;
constexpr std::uint16_t kMagicPe32 = 0x010B;
constexpr std::uint16_t kMagicPe32Plus = 0x020B;

// IMAGE_SCN_MEM_EXECUTE | IMAGE_SCN_MEM_READ | IMAGE_SCN_MEM_WRITE
constexpr std::uint32_t kSectionAccess = 0x20000000 | 0x40000000 | 0x80000000;

// The loader reads raw data from PointerToRawData rounded down to 512 bytes, whatever
// larger FileAlignment the header states.
constexpr std::uint32_t kLoaderRawAlignment = 0x200;

constexpr std::uint32_t kZeroBlockSize = 64 * 1024;

// Zero runs of every view point here, a span of at most kZeroBlockSize at a time.
const std::uint8_t* ZeroBlock() {
  static const std::uint8_t zeros[kZeroBlockSize] = {};
  return zeros;
}

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool IsPowerOfTwo(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// `value` rounded up to `alignment` when that is a power of two, else unchanged.
std::uint64_t AlignUp(std::uint64_t value, std::uint32_t alignment) {
  if (!IsPowerOfTwo(alignment)) return value;
  return (value + alignment - 1) & ~std::uint64_t{alignment - 1};
}

std::string Hex(std::uint32_t value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (int d = digits - 1; d >= 0; --d) text.push_back(kDigits[(value >> (4 * d)) & 0xF]);
  return text;
}

bool Fail(ImageFileError* error, ImageFileErrorKind kind, std::string message) {
  if (error != nullptr) *error = ImageFileError{kind, std::move(message)};
  return false;
}

}  // namespace

std::optional<ImageFileView> ImageFileView::Parse(const std::uint8_t* data, std::uint64_t size,
                                                  ImageFileError* error) {
  const auto tooShort = [&] {
    Fail(error, ImageFileErrorKind::kTooShort,
         "too short for its headers (" + std::to_string(size) + " bytes)");
    return std::nullopt;
  };
  if (size < 2) return tooShort();
  if (Get16(data) != kDosSignature) {
    Fail(error, ImageFileErrorKind::kNoDosSignature, "no MZ signature: not a Windows library");
    return std::nullopt;
  }
  if (size < kDosHeaderSize) return tooShort();
  const std::uint32_t lfanew = Get32(data + kDosLfanew);
  if (lfanew >= size) {
    Fail(error, ImageFileErrorKind::kLfanewOutsideFile,
         "the PE header offset " + Hex(lfanew, 8) + " lies outside the file");
    return std::nullopt;
  }
  // Every offset below is checked against what the file holds from the PE header on.
  const std::uint8_t* pe = data + lfanew;
  const std::uint64_t peAvailable = size - lfanew;
  if (peAvailable < 4) return tooShort();
  if (Get32(pe) != kPeSignature) {
    Fail(error, ImageFileErrorKind::kNoPeSignature, "no PE signature where the header offset points");
    return std::nullopt;
  }
  if (peAvailable < kOptionalHeader + 2) return tooShort();
  const std::uint16_t machine = Get16(pe + kFileMachine);
  const std::uint16_t magic = Get16(pe + kOptionalHeader + kOptMagic);
  if (magic == kMagicPe32Plus || machine == kMachineAmd64 || machine == kMachineArm64 ||
      machine == kMachineIa64) {
    Fail(error, ImageFileErrorKind::k64BitImage, "64-bit image");
    return std::nullopt;
  }
  if (machine != kMachineI386 || magic != kMagicPe32) {
    Fail(error, ImageFileErrorKind::kNotX86,
         "not a 32-bit x86 image (machine " + Hex(machine, 4) + ", optional header magic " +
             Hex(magic, 4) + ")");
    return std::nullopt;
  }
  if (peAvailable < kOptionalHeader + kOptFieldsRead) return tooShort();
  const std::uint8_t* opt = pe + kOptionalHeader;
  const std::uint32_t sizeOfHeaders = Get32(opt + kOptSizeOfHeaders);
  const std::uint32_t sectionAlignment = Get32(opt + kOptSectionAlignment);
  const std::uint32_t fileAlignment = Get32(opt + kOptFileAlignment);

  const std::uint64_t sectionTable =
      std::uint64_t{lfanew} + kOptionalHeader + Get16(pe + kFileSizeOfOptionalHeader);
  const std::uint64_t sectionCount = Get16(pe + kFileNumberOfSections);
  const std::uint64_t tableEnd = sectionTable + sectionCount * kSectionHeaderSize;
  if (tableEnd > size || tableEnd > sizeOfHeaders) {
    Fail(error, ImageFileErrorKind::kSectionTableOutside,
         "the section table (" + std::to_string(sectionCount) + " sections) runs past the " +
             (tableEnd > size ? "end of the file" : "headers"));
    return std::nullopt;
  }
  if (sizeOfHeaders > size) return tooShort();

  ImageFileView view;
  view.imageBase_ = Get32(opt + kOptImageBase);
  view.sizeOfImage_ = Get32(opt + kOptSizeOfImage);
  view.timestamp_ = Get32(pe + kFileTimeDateStamp);

  // Nothing lies past SizeOfImage or past the top of the address space.
  const std::uint64_t limit = std::min<std::uint64_t>(
      view.sizeOfImage_, (std::uint64_t{1} << 32) - view.imageBase_);

  // A mapped range in RVAs: file bytes first, then zeros up to the end of its extent.
  struct Piece {
    std::uint64_t rva;
    std::uint64_t extent;
    std::uint64_t fileOffset;
    std::uint64_t fileBytes;
  };
  std::vector<Piece> pieces;
  pieces.reserve(sectionCount + 1);
  pieces.push_back(Piece{0, AlignUp(sizeOfHeaders, sectionAlignment), 0, sizeOfHeaders});

  for (std::uint64_t s = 0; s < sectionCount; ++s) {
    const std::uint8_t* header = data + sectionTable + s * kSectionHeaderSize;
    const std::uint32_t virtualSize = Get32(header + kSecVirtualSize);
    const std::uint32_t virtualAddress = Get32(header + kSecVirtualAddress);
    const std::uint32_t rawSize = Get32(header + kSecSizeOfRawData);
    const std::uint32_t rawPointer = Get32(header + kSecPointerToRawData);
    const std::uint32_t access = Get32(header + kSecCharacteristics) & kSectionAccess;

    if (rawSize != 0 && (rawPointer > size || rawSize > size - rawPointer)) {
      Fail(error, ImageFileErrorKind::kSectionOutsideFile,
           "section " + std::to_string(s + 1) + " has raw bytes at " + Hex(rawPointer, 8) +
               "+" + Hex(rawSize, 8) + ", past the end of the file");
      return std::nullopt;
    }
    // A section granting no access is mapped PAGE_NOACCESS: left out, so it reads as a gap.
    if (access == 0) continue;

    // The loader sizes a section by VirtualSize, or by its raw size when that is zero, and
    // maps whole alignment units of it.
    const std::uint32_t loadedSize = virtualSize != 0 ? virtualSize : rawSize;
    const std::uint64_t extent = AlignUp(loadedSize, sectionAlignment);
    const std::uint64_t rawStart =
        fileAlignment >= kLoaderRawAlignment ? rawPointer & ~(kLoaderRawAlignment - 1) : rawPointer;
    std::uint64_t fileBytes = rawSize == 0 ? 0 : AlignUp(rawSize, fileAlignment);
    fileBytes = std::min({fileBytes, extent, size - rawStart});
    pieces.push_back(Piece{virtualAddress, extent, rawStart, fileBytes});
  }

  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const Piece& a, const Piece& b) { return a.rva < b.rva; });

  // Regions ascending and disjoint: where pieces overlap, the lower one keeps its bytes.
  std::uint64_t covered = 0;
  for (const Piece& piece : pieces) {
    const std::uint64_t begin = std::max(piece.rva, covered);
    const std::uint64_t end = std::min(piece.rva + piece.extent, limit);
    if (begin >= end) continue;
    const std::uint64_t fileEnd = piece.rva + piece.fileBytes;
    if (begin < fileEnd) {
      const std::uint64_t stop = std::min(fileEnd, end);
      view.regions_.push_back(Region{static_cast<std::uint32_t>(view.imageBase_ + begin),
                                     static_cast<std::uint32_t>(stop - begin),
                                     data + piece.fileOffset + (begin - piece.rva)});
    }
    const std::uint64_t zeroBegin = std::max(begin, fileEnd);
    if (zeroBegin < end) {
      view.regions_.push_back(Region{static_cast<std::uint32_t>(view.imageBase_ + zeroBegin),
                                     static_cast<std::uint32_t>(end - zeroBegin), nullptr});
    }
    covered = end;
  }
  return view;
}

ByteSpan ImageFileView::Readable(std::uint32_t address) const {
  // The last region that starts at or below the address.
  const auto after = std::upper_bound(
      regions_.begin(), regions_.end(), address,
      [](std::uint32_t a, const Region& region) { return a < region.start; });
  if (after == regions_.begin()) return ByteSpan{};
  const Region& region = *(after - 1);
  const std::uint32_t offset = address - region.start;
  if (offset >= region.size) return ByteSpan{};
  const std::uint32_t left = region.size - offset;
  if (region.data == nullptr) return ByteSpan{ZeroBlock(), std::min(left, kZeroBlockSize)};
  return ByteSpan{region.data + offset, left};
}

ImageFile::ImageFile(MappedFile file, ImageFileView view)
    : file_(std::move(file)), view_(std::move(view)) {}

std::optional<ImageFile> ImageFile::Open(const std::string& path, ImageFileError* error) {
  MappedFile file;
  std::string reason;
  if (!file.Open(path, &reason)) {
    Fail(error, ImageFileErrorKind::kCannotRead, reason);
    return std::nullopt;
  }
  std::optional<ImageFileView> view = ImageFileView::Parse(file.data(), file.size(), error);
  if (!view) return std::nullopt;
  // The mapping's bytes stay where they are when the MappedFile moves.
  return ImageFile(std::move(file), std::move(*view));
}

}  // namespace l2bi
