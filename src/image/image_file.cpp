#include "image/image_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "image/pe_headers.h"
#include "report/plain_text.h"

namespace l2bi {
namespace {

// The loader reads raw data from PointerToRawData rounded down to 512 bytes, whatever
// larger FileAlignment the header states.
constexpr std::uint32_t kLoaderRawAlignment = 0x200;

constexpr std::uint32_t kZeroBlockSize = 64 * 1024;

// Zero runs of every view point here, a span of at most kZeroBlockSize at a time.
const std::uint8_t* ZeroBlock() {
  static const std::uint8_t zeros[kZeroBlockSize] = {};
  return zeros;
}

bool IsPowerOfTwo(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// `value` rounded up to `alignment` when that is a power of two, else unchanged.
std::uint64_t AlignUp(std::uint64_t value, std::uint32_t alignment) {
  if (!IsPowerOfTwo(alignment)) return value;
  return (value + alignment - 1) & ~std::uint64_t{alignment - 1};
}

bool Fail(ImageFileError* error, ImageFileErrorKind kind, std::string message) {
  if (error != nullptr) *error = ImageFileError{kind, std::move(message)};
  return false;
}

}  // namespace

std::optional<ImageFileView> ImageFileView::Parse(ByteSource& source, ImageFileError* error) {
  const std::uint64_t size = source.size();
  const auto tooShort = [&] {
    Fail(error, ImageFileErrorKind::kTooShort,
         "too short for its headers (" + std::to_string(size) + " bytes)");
    return std::nullopt;
  };
  // Every field below lies inside the file by the checks before it, so a read that fails
  // is the file failing to be read, not a short header.
  const auto unreadable = [&] {
    const std::string reason = source.failure();
    Fail(error, ImageFileErrorKind::kCannotRead, reason.empty() ? "cannot be read" : reason);
    return std::nullopt;
  };
  // The headers lie at the start of the file just as they lie at the start of the image.
  const SourceMemory file(source);
  const PeHeaders headers(file, 0);

  if (size < 2) return tooShort();
  const std::optional<std::uint16_t> dosSignature = headers.DosSignature();
  if (!dosSignature) return unreadable();
  if (*dosSignature != kDosSignature) {
    Fail(error, ImageFileErrorKind::kNoDosSignature, "no MZ signature: not a Windows library");
    return std::nullopt;
  }
  if (size < kDosHeaderSize) return tooShort();
  const std::optional<std::uint32_t> lfanew = headers.NtOffset();
  if (!lfanew) return unreadable();
  if (*lfanew >= size) {
    Fail(error, ImageFileErrorKind::kLfanewOutsideFile,
         "the PE header offset " + HexNumber(*lfanew, 8) + " lies outside the file");
    return std::nullopt;
  }
  // Every offset below is checked against what the file holds from the PE header on.
  const std::uint64_t peAvailable = size - *lfanew;
  if (peAvailable < 4) return tooShort();
  const std::optional<std::uint32_t> peSignature = headers.PeSignature();
  if (!peSignature) return unreadable();
  if (*peSignature != kPeSignature) {
    Fail(error, ImageFileErrorKind::kNoPeSignature, "no PE signature where the header offset points");
    return std::nullopt;
  }
  if (peAvailable < kOptionalHeaderStart + 2) return tooShort();
  const std::optional<std::uint16_t> machine = headers.Machine();
  const std::optional<std::uint16_t> magic = headers.Magic();
  if (!machine || !magic) return unreadable();
  if (*magic == kMagicPe32Plus || *machine == kMachineAmd64 || *machine == kMachineArm64 ||
      *machine == kMachineIa64) {
    Fail(error, ImageFileErrorKind::k64BitImage, "64-bit image");
    return std::nullopt;
  }
  if (*machine != kMachineI386 || *magic != kMagicPe32) {
    Fail(error, ImageFileErrorKind::kNotX86,
         "not a 32-bit x86 image (machine " + HexNumber(*machine, 4) + ", optional header magic " +
             HexNumber(*magic, 4) + ")");
    return std::nullopt;
  }
  if (peAvailable < kOptionalHeaderStart + kOptionalFieldsEnd) return tooShort();
  const std::optional<std::uint32_t> sizeOfHeaders = headers.SizeOfHeaders();
  const std::optional<std::uint32_t> sectionAlignment = headers.SectionAlignment();
  const std::optional<std::uint32_t> fileAlignment = headers.FileAlignment();
  const std::optional<std::uint32_t> imageBase = headers.ImageBase();
  const std::optional<std::uint32_t> sizeOfImage = headers.SizeOfImage();
  const std::optional<std::uint32_t> timestamp = headers.TimeDateStamp();
  const std::optional<std::uint64_t> sectionTable = headers.SectionTableOffset();
  const std::optional<std::uint16_t> sectionCount = headers.NumberOfSections();
  if (!sizeOfHeaders || !sectionAlignment || !fileAlignment || !imageBase || !sizeOfImage ||
      !timestamp || !sectionTable || !sectionCount) {
    return unreadable();
  }

  const std::uint64_t tableEnd = *sectionTable + std::uint64_t{*sectionCount} * kSectionHeaderSize;
  if (tableEnd > size || tableEnd > *sizeOfHeaders) {
    Fail(error, ImageFileErrorKind::kSectionTableOutside,
         "the section table (" + std::to_string(*sectionCount) + " sections) runs past the " +
             (tableEnd > size ? "end of the file" : "headers"));
    return std::nullopt;
  }
  if (*sizeOfHeaders > size) return tooShort();

  ImageFileView view;
  view.source_ = &source;
  view.imageBase_ = *imageBase;
  view.sizeOfImage_ = *sizeOfImage;
  view.timestamp_ = *timestamp;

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
  pieces.reserve(std::size_t{*sectionCount} + 1);
  pieces.push_back(Piece{0, AlignUp(*sizeOfHeaders, *sectionAlignment), 0, *sizeOfHeaders});

  for (std::uint32_t s = 0; s < *sectionCount; ++s) {
    const std::optional<SectionHeader> header = headers.Section(s);
    if (!header) return unreadable();
    const std::uint32_t virtualSize = header->virtualSize;
    const std::uint32_t virtualAddress = header->virtualAddress;
    const std::uint32_t rawSize = header->sizeOfRawData;
    const std::uint32_t rawPointer = header->pointerToRawData;
    const std::uint32_t access = header->characteristics & kSectionAccess;

    if (rawSize != 0 && (rawPointer > size || rawSize > size - rawPointer)) {
      Fail(error, ImageFileErrorKind::kSectionOutsideFile,
           "section " + std::to_string(s + 1) + " has raw bytes at " + HexNumber(rawPointer, 8) +
               "+" + HexNumber(rawSize, 8) + ", past the end of the file");
      return std::nullopt;
    }
    // A section granting no access is mapped PAGE_NOACCESS: left out, so it reads as a gap.
    if (access == 0) continue;

    // The loader sizes a section by VirtualSize, or by its raw size when that is zero, and
    // maps whole alignment units of it.
    const std::uint32_t loadedSize = virtualSize != 0 ? virtualSize : rawSize;
    const std::uint64_t extent = AlignUp(loadedSize, *sectionAlignment);
    const std::uint64_t rawStart =
        *fileAlignment >= kLoaderRawAlignment ? rawPointer & ~(kLoaderRawAlignment - 1) : rawPointer;
    std::uint64_t fileBytes = rawSize == 0 ? 0 : AlignUp(rawSize, *fileAlignment);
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
                                     piece.fileOffset + (begin - piece.rva), false});
    }
    const std::uint64_t zeroBegin = std::max(begin, fileEnd);
    if (zeroBegin < end) {
      view.regions_.push_back(Region{static_cast<std::uint32_t>(view.imageBase_ + zeroBegin),
                                     static_cast<std::uint32_t>(end - zeroBegin), 0, true});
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
  if (region.zeros) return ByteSpan{ZeroBlock(), std::min(left, kZeroBlockSize), left};
  return source_->Read(region.fileOffset + offset, left);
}

}  // namespace l2bi
