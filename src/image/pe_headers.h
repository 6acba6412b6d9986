// The headers of a 32-bit PE image, read where the Windows loader reads them: the DOS
// header, the file header, the optional header, the data directories and the section table.
// This is the only place that knows where a field lies. Each field is read on request
// through a MemoryView, so every user reads only what its own rules need and decides itself
// what it accepts: the exe's image range asks for three fields, the file layout for all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "image/data_directory.h"
#include "image/image_extent.h"
#include "memory/memory_view.h"

namespace l2bi {

constexpr std::uint16_t kDosSignature = 0x5A4D;     // "MZ"
constexpr std::uint32_t kPeSignature = 0x00004550;  // "PE\0\0"

// What a file is not when it lacks the DOS signature, in the words every reader uses.
constexpr const char* kNotWindowsLibrary = "not a Windows library";

// Whether the `size` bytes at `head` begin with the DOS signature: the mark of a Windows
// library (or program), read before anything else of its headers. False for fewer than two.
inline bool StartsWithDosSignature(const std::uint8_t* head, std::size_t size) {
  return size >= 2 && (head[0] | head[1] << 8) == kDosSignature;
}

constexpr std::uint16_t kMachineI386 = 0x014C;
constexpr std::uint16_t kMachineIa64 = 0x0200;
constexpr std::uint16_t kMachineAmd64 = 0x8664;
constexpr std::uint16_t kMachineArm64 = 0xAA64;
constexpr std::uint16_t kMagicPe32 = 0x010B;
constexpr std::uint16_t kMagicPe32Plus = 0x020B;

// Data directory indexes.
constexpr std::uint32_t kExportDirectoryIndex = 0;
constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::uint32_t kDebugDirectoryIndex = 6;

// Sizes of the parts read, for callers that check them against a file's length.
constexpr std::uint32_t kDosHeaderSize = 0x40;       // IMAGE_DOS_HEADER
constexpr std::uint32_t kOptionalHeaderStart = 0x18;  // from the PE signature
constexpr std::uint32_t kOptionalFieldsEnd = 0x40;   // up to and including SizeOfHeaders
constexpr std::uint32_t kSectionHeaderSize = 40;     // IMAGE_SECTION_HEADER

// One IMAGE_SECTION_HEADER, the fields a loader lays the section out by.
struct SectionHeader {
  std::uint32_t virtualSize;       // Misc.VirtualSize
  std::uint32_t virtualAddress;    // VirtualAddress: an RVA
  std::uint32_t sizeOfRawData;     // SizeOfRawData
  std::uint32_t pointerToRawData;  // PointerToRawData: a file offset
  std::uint32_t characteristics;   // Characteristics
};

// IMAGE_SCN_MEM_EXECUTE | IMAGE_SCN_MEM_READ | IMAGE_SCN_MEM_WRITE
constexpr std::uint32_t kSectionAccess = 0x20000000 | 0x40000000 | 0x80000000;

// The headers of the image whose first byte is at `base` in `memory`. Every accessor reads
// its field anew and returns none when a byte of it (or of e_lfanew, on the way) cannot be
// read; none of them checks a signature or a value: that is each caller's rule. Address
// sums wrap modulo 2^32, as they do in the process.
class PeHeaders {
 public:
  PeHeaders(const MemoryView& memory, std::uint32_t base) : memory_(memory), base_(base) {}

  std::uint32_t base() const { return base_; }

  // IMAGE_DOS_HEADER
  std::optional<std::uint16_t> DosSignature() const;  // e_magic
  std::optional<std::uint32_t> NtOffset() const;      // e_lfanew: the PE signature's offset

  // IMAGE_NT_HEADERS32: the signature and IMAGE_FILE_HEADER
  std::optional<std::uint32_t> PeSignature() const;
  std::optional<std::uint16_t> Machine() const;
  std::optional<std::uint16_t> NumberOfSections() const;
  std::optional<std::uint32_t> TimeDateStamp() const;  // the link time, seconds since 1970 UTC
  std::optional<std::uint16_t> SizeOfOptionalHeader() const;

  // IMAGE_OPTIONAL_HEADER32
  std::optional<std::uint16_t> Magic() const;
  std::optional<std::uint32_t> ImageBase() const;
  std::optional<std::uint32_t> SectionAlignment() const;
  std::optional<std::uint32_t> FileAlignment() const;
  std::optional<std::uint32_t> SizeOfImage() const;
  std::optional<std::uint32_t> SizeOfHeaders() const;
  std::optional<std::uint32_t> NumberOfRvaAndSizes() const;

  // The image at `base`, SizeOfImage bytes long; none when SizeOfImage cannot be read.
  std::optional<ImageExtent> Extent() const;

  // DataDirectory[index] when the header has that entry: `index` is below both
  // NumberOfRvaAndSizes and the 16 entries of the format. An entry the header does not have
  // is {0, 0}, no table, as the loader takes it. None when NumberOfRvaAndSizes or the entry
  // cannot be read. The RVA and size are the file's own words: whether the table lies inside
  // the image is the caller's question, for the Extent().
  std::optional<DataDirectory> DataDirectoryEntry(std::uint32_t index) const;
  // DataDirectory[index] for a reader that needs no more than the table: an entry the header
  // does not have or that cannot be read is {0, 0}, no table.
  DataDirectory DataDirectoryOrNone(std::uint32_t index) const {
    return DataDirectoryEntry(index).value_or(DataDirectory{});
  }

  // The section table follows the optional header, whatever size that says it has. Its
  // offset from `base`: e_lfanew + 0x18 + SizeOfOptionalHeader, in 64 bits so that no
  // sum overflows.
  std::optional<std::uint64_t> SectionTableOffset() const;
  // Section `index` (from 0), read without looking at NumberOfSections.
  std::optional<SectionHeader> Section(std::uint32_t index) const;

 private:
  // The address of a field `offset` bytes into the NT headers.
  std::optional<std::uint32_t> NtField(std::uint32_t offset) const;
  std::optional<std::uint16_t> Nt16(std::uint32_t offset) const;
  std::optional<std::uint32_t> Nt32(std::uint32_t offset) const;

  const MemoryView& memory_;
  std::uint32_t base_;
};

}  // namespace l2bi
