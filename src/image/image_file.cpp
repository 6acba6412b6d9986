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

// The file whose headers are checked, as each step below sees it: its size, its headers as
// they lie at its start (just as they lie at the start of the image), and where a failure
// is told. Each step checks what it reads against what the file holds before it reads it,
// so a read that fails is the file failing to be read, not a short header.
class FileHeaders {
 public:
  FileHeaders(ByteSource& source, ImageFileError* error)
      : source_(source), memory_(source), headers_(memory_, 0), size_(source.size()), error_(error) {}

  const PeHeaders& headers() const { return headers_; }
  std::uint64_t size() const { return size_; }

  // Each tells why the file cannot be laid out, and gives false.
  bool Fail(ImageFileErrorKind kind, std::string message) const {
    if (error_ != nullptr) *error_ = ImageFileError{kind, std::move(message)};
    return false;
  }
  // The file ends inside the headers that the next step reads.
  bool TooShort() const {
    return Fail(ImageFileErrorKind::kTooShort,
                "too short for its headers (" + std::to_string(size_) + " bytes)");
  }
  // A field that lies inside the file could not be read.
  bool Unreadable() const {
    const std::string reason = source_.failure();
    return Fail(ImageFileErrorKind::kCannotRead, reason.empty() ? "cannot be read" : reason);
  }

 private:
  ByteSource& source_;
  const SourceMemory memory_;
  const PeHeaders headers_;
  const std::uint64_t size_;
  ImageFileError* error_;
};

// The fields of the file and optional headers that the layout follows.
struct LayoutFields {
  std::uint32_t sizeOfHeaders = 0;
  std::uint32_t sectionAlignment = 0;
  std::uint32_t fileAlignment = 0;
  std::uint32_t imageBase = 0;
  std::uint32_t sizeOfImage = 0;
  std::uint32_t timestamp = 0;
  std::uint64_t sectionTable = 0;  // its offset in the file
  std::uint16_t sectionCount = 0;
};

// "MZ", and e_lfanew inside the file. Sets `lfanew`, the PE signature's offset.
bool CheckDosHeader(const FileHeaders& file, std::uint32_t* lfanew) {
  if (file.size() < 2) return file.TooShort();
  const std::optional<std::uint16_t> signature = file.headers().DosSignature();
  if (!signature) return file.Unreadable();
  if (*signature != kDosSignature) {
    return file.Fail(ImageFileErrorKind::kNoDosSignature, std::string("no MZ signature: ") + kNotWindowsLibrary);
  }
  if (file.size() < kDosHeaderSize) return file.TooShort();
  const std::optional<std::uint32_t> offset = file.headers().NtOffset();
  if (!offset) return file.Unreadable();
  if (*offset >= file.size()) {
    return file.Fail(ImageFileErrorKind::kLfanewOutsideFile,
                     "the PE header offset " + HexNumber(*offset, 8) + " lies outside the file");
  }
  *lfanew = *offset;
  return true;
}

// "PE\0\0" where e_lfanew points. Every check from here on measures what the file holds
// from the PE header on (`available` bytes).
bool CheckPeSignature(const FileHeaders& file, std::uint64_t available) {
  if (available < 4) return file.TooShort();
  const std::optional<std::uint32_t> signature = file.headers().PeSignature();
  if (!signature) return file.Unreadable();
  if (*signature != kPeSignature) {
    return file.Fail(ImageFileErrorKind::kNoPeSignature, "no PE signature where the header offset points");
  }
  return true;
}

// A 32-bit x86 image, by the file header's Machine and the optional header's Magic.
bool CheckMachine(const FileHeaders& file, std::uint64_t available) {
  if (available < kOptionalHeaderStart + 2) return file.TooShort();
  const std::optional<std::uint16_t> machine = file.headers().Machine();
  const std::optional<std::uint16_t> magic = file.headers().Magic();
  if (!machine || !magic) return file.Unreadable();
  if (*magic == kMagicPe32Plus || *machine == kMachineAmd64 || *machine == kMachineArm64 ||
      *machine == kMachineIa64) {
    return file.Fail(ImageFileErrorKind::k64BitImage, "64-bit image");
  }
  if (*machine != kMachineI386 || *magic != kMagicPe32) {
    return file.Fail(ImageFileErrorKind::kNotX86,
                     "not a 32-bit x86 image (machine " + HexNumber(*machine, 4) +
                         ", optional header magic " + HexNumber(*magic, 4) + ")");
  }
  return true;
}

// The layout's fields, all of which lie in the file.
bool ReadLayoutFields(const FileHeaders& file, std::uint64_t available, LayoutFields* fields) {
  if (available < kOptionalHeaderStart + kOptionalFieldsEnd) return file.TooShort();
  const PeHeaders& headers = file.headers();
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
    return file.Unreadable();
  }
  *fields = LayoutFields{*sizeOfHeaders, *sectionAlignment, *fileAlignment, *imageBase,
                         *sizeOfImage,   *timestamp,        *sectionTable,  *sectionCount};
  return true;
}

// The section table within the headers and the file, and the headers within the file.
bool CheckSectionTable(const FileHeaders& file, const LayoutFields& fields) {
  const std::uint64_t tableEnd =
      fields.sectionTable + std::uint64_t{fields.sectionCount} * kSectionHeaderSize;
  if (tableEnd > file.size() || tableEnd > fields.sizeOfHeaders) {
    return file.Fail(ImageFileErrorKind::kSectionTableOutside,
                     "the section table (" + std::to_string(fields.sectionCount) +
                         " sections) runs past the " +
                         (tableEnd > file.size() ? "end of the file" : "headers"));
  }
  if (fields.sizeOfHeaders > file.size()) return file.TooShort();
  return true;
}

// A range that the headers or a section map, in RVAs: `fileBytes` bytes of the file from
// `fileOffset` first, then zeros to the end of its extent.
struct Piece {
  std::uint64_t rva;
  std::uint64_t extent;
  std::uint64_t fileOffset;
  std::uint64_t fileBytes;
};

// What the headers map, then each section that grants any access, in the table's order;
// every section's raw data must lie in the file.
bool ReadPieces(const FileHeaders& file, const LayoutFields& fields, std::vector<Piece>* pieces) {
  pieces->reserve(std::size_t{fields.sectionCount} + 1);
  pieces->push_back(Piece{0, AlignUp(fields.sizeOfHeaders, fields.sectionAlignment), 0,
                          fields.sizeOfHeaders});
  const std::uint64_t size = file.size();
  for (std::uint32_t s = 0; s < fields.sectionCount; ++s) {
    const std::optional<SectionHeader> header = file.headers().Section(s);
    if (!header) return file.Unreadable();
    const std::uint32_t rawSize = header->sizeOfRawData;
    const std::uint32_t rawPointer = header->pointerToRawData;
    if (rawSize != 0 && (rawPointer > size || rawSize > size - rawPointer)) {
      return file.Fail(ImageFileErrorKind::kSectionOutsideFile,
                       "section " + std::to_string(s + 1) + " has raw bytes at " +
                           HexNumber(rawPointer, 8) + "+" + HexNumber(rawSize, 8) +
                           ", past the end of the file");
    }
    // A section granting no access is mapped PAGE_NOACCESS: left out, so it reads as a gap.
    if ((header->characteristics & kSectionAccess) == 0) continue;

    // The loader sizes a section by VirtualSize, or by its raw size when that is zero, and
    // maps whole alignment units of it.
    const std::uint32_t loadedSize = header->virtualSize != 0 ? header->virtualSize : rawSize;
    const std::uint64_t extent = AlignUp(loadedSize, fields.sectionAlignment);
    const std::uint64_t rawStart = fields.fileAlignment >= kLoaderRawAlignment
                                       ? rawPointer & ~(kLoaderRawAlignment - 1)
                                       : rawPointer;
    std::uint64_t fileBytes = rawSize == 0 ? 0 : AlignUp(rawSize, fields.fileAlignment);
    fileBytes = std::min({fileBytes, extent, size - rawStart});
    pieces->push_back(Piece{header->virtualAddress, extent, rawStart, fileBytes});
  }
  return true;
}

// The regions that `pieces` make at `imageBase`, ascending and disjoint, none reaching
// `limit` bytes from it: `add(start, size, fileOffset, zeros)` for each, in order. Where
// pieces overlap, the lower one keeps its bytes.
template <typename AddRegion>
void LayOut(std::vector<Piece> pieces, std::uint32_t imageBase, std::uint64_t limit,
            AddRegion add) {
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const Piece& a, const Piece& b) { return a.rva < b.rva; });
  std::uint64_t covered = 0;
  for (const Piece& piece : pieces) {
    const std::uint64_t begin = std::max(piece.rva, covered);
    const std::uint64_t end = std::min(piece.rva + piece.extent, limit);
    if (begin >= end) continue;
    const std::uint64_t fileEnd = piece.rva + piece.fileBytes;
    if (begin < fileEnd) {
      const std::uint64_t stop = std::min(fileEnd, end);
      add(static_cast<std::uint32_t>(imageBase + begin), static_cast<std::uint32_t>(stop - begin),
          piece.fileOffset + (begin - piece.rva), false);
    }
    const std::uint64_t zeroBegin = std::max(begin, fileEnd);
    if (zeroBegin < end) {
      add(static_cast<std::uint32_t>(imageBase + zeroBegin),
          static_cast<std::uint32_t>(end - zeroBegin), 0, true);
    }
    covered = end;
  }
}

}  // namespace

std::optional<ImageFileView> ImageFileView::Parse(ByteSource& source, ImageFileError* error) {
  const FileHeaders file(source, error);
  std::uint32_t lfanew = 0;
  if (!CheckDosHeader(file, &lfanew)) return std::nullopt;
  const std::uint64_t available = file.size() - lfanew;
  LayoutFields fields;
  std::vector<Piece> pieces;
  if (!CheckPeSignature(file, available) || !CheckMachine(file, available) ||
      !ReadLayoutFields(file, available, &fields) || !CheckSectionTable(file, fields) ||
      !ReadPieces(file, fields, &pieces)) {
    return std::nullopt;
  }

  ImageFileView view;
  view.source_ = &source;
  view.imageBase_ = fields.imageBase;
  view.sizeOfImage_ = fields.sizeOfImage;
  view.timestamp_ = fields.timestamp;
  // Nothing lies past SizeOfImage or past the top of the address space.
  const std::uint64_t limit =
      std::min<std::uint64_t>(fields.sizeOfImage, (std::uint64_t{1} << 32) - fields.imageBase);
  LayOut(std::move(pieces), fields.imageBase, limit,
         [&view](std::uint32_t start, std::uint32_t size, std::uint64_t fileOffset, bool zeros) {
           view.regions_.push_back(Region{start, size, fileOffset, zeros});
         });
  return view;
}

std::optional<ImageRange> ImageFileView::SearchRange() const {
  // The headers were checked when the view was laid out: only an image base of 0 is refused.
  ImageRange range{0, 0};
  if (!GetImageRange(*this, imageBase_, &range)) return std::nullopt;
  return range;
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
