#include "image/pe_headers.h"

namespace l2bi {
namespace {

// From the image's first byte: IMAGE_DOS_HEADER.
constexpr std::uint32_t kDosLfanew = 0x3C;  // e_lfanew

// From the PE signature: IMAGE_NT_HEADERS32 and its IMAGE_FILE_HEADER.
constexpr std::uint32_t kFileMachine = 0x04;               // FileHeader.Machine
constexpr std::uint32_t kFileNumberOfSections = 0x06;      // FileHeader.NumberOfSections
constexpr std::uint32_t kFileTimeDateStamp = 0x08;         // FileHeader.TimeDateStamp
constexpr std::uint32_t kFileSizeOfOptionalHeader = 0x14;  // FileHeader.SizeOfOptionalHeader

// From the optional header: IMAGE_OPTIONAL_HEADER32.
constexpr std::uint32_t kOptMagic = 0x00;                // Magic
constexpr std::uint32_t kOptImageBase = 0x1C;            // ImageBase
constexpr std::uint32_t kOptSectionAlignment = 0x20;     // SectionAlignment
constexpr std::uint32_t kOptFileAlignment = 0x24;        // FileAlignment
constexpr std::uint32_t kOptSizeOfImage = 0x38;          // SizeOfImage
constexpr std::uint32_t kOptSizeOfHeaders = 0x3C;        // SizeOfHeaders
constexpr std::uint32_t kOptNumberOfRvaAndSizes = 0x5C;  // NumberOfRvaAndSizes
constexpr std::uint32_t kOptDataDirectory = 0x60;        // DataDirectory[0]: RVA, then size
constexpr std::uint32_t kDataDirectorySize = 8;
constexpr std::uint32_t kDataDirectoryEntries = 16;      // IMAGE_NUMBEROF_DIRECTORY_ENTRIES

// From a section header: IMAGE_SECTION_HEADER.
constexpr std::uint32_t kSecVirtualSize = 0x08;       // Misc.VirtualSize
constexpr std::uint32_t kSecVirtualAddress = 0x0C;    // VirtualAddress
constexpr std::uint32_t kSecSizeOfRawData = 0x10;     // SizeOfRawData
constexpr std::uint32_t kSecPointerToRawData = 0x14;  // PointerToRawData
constexpr std::uint32_t kSecCharacteristics = 0x24;   // Characteristics

}  // namespace

std::optional<std::uint16_t> PeHeaders::DosSignature() const { return ReadU16(memory_, base_); }

std::optional<std::uint32_t> PeHeaders::NtOffset() const {
  return ReadU32(memory_, base_ + kDosLfanew);
}

std::optional<std::uint32_t> PeHeaders::NtField(std::uint32_t offset) const {
  const std::optional<std::uint32_t> lfanew = NtOffset();
  if (!lfanew) return std::nullopt;
  return base_ + *lfanew + offset;  // wraps modulo 2^32
}

std::optional<std::uint16_t> PeHeaders::Nt16(std::uint32_t offset) const {
  const std::optional<std::uint32_t> address = NtField(offset);
  return address ? ReadU16(memory_, *address) : std::nullopt;
}

std::optional<std::uint32_t> PeHeaders::Nt32(std::uint32_t offset) const {
  const std::optional<std::uint32_t> address = NtField(offset);
  return address ? ReadU32(memory_, *address) : std::nullopt;
}

std::optional<std::uint32_t> PeHeaders::PeSignature() const { return Nt32(0); }
std::optional<std::uint16_t> PeHeaders::Machine() const { return Nt16(kFileMachine); }
std::optional<std::uint16_t> PeHeaders::NumberOfSections() const {
  return Nt16(kFileNumberOfSections);
}
std::optional<std::uint32_t> PeHeaders::TimeDateStamp() const { return Nt32(kFileTimeDateStamp); }
std::optional<std::uint16_t> PeHeaders::SizeOfOptionalHeader() const {
  return Nt16(kFileSizeOfOptionalHeader);
}

std::optional<std::uint16_t> PeHeaders::Magic() const {
  return Nt16(kOptionalHeaderStart + kOptMagic);
}
std::optional<std::uint32_t> PeHeaders::ImageBase() const {
  return Nt32(kOptionalHeaderStart + kOptImageBase);
}
std::optional<std::uint32_t> PeHeaders::SectionAlignment() const {
  return Nt32(kOptionalHeaderStart + kOptSectionAlignment);
}
std::optional<std::uint32_t> PeHeaders::FileAlignment() const {
  return Nt32(kOptionalHeaderStart + kOptFileAlignment);
}
std::optional<std::uint32_t> PeHeaders::SizeOfImage() const {
  return Nt32(kOptionalHeaderStart + kOptSizeOfImage);
}
std::optional<std::uint32_t> PeHeaders::SizeOfHeaders() const {
  return Nt32(kOptionalHeaderStart + kOptSizeOfHeaders);
}
std::optional<std::uint32_t> PeHeaders::NumberOfRvaAndSizes() const {
  return Nt32(kOptionalHeaderStart + kOptNumberOfRvaAndSizes);
}

std::optional<ImageExtent> PeHeaders::Extent() const {
  const std::optional<std::uint32_t> sizeOfImage = SizeOfImage();
  if (!sizeOfImage) return std::nullopt;
  return ImageExtent{base_, *sizeOfImage};
}

std::optional<DataDirectory> PeHeaders::DataDirectoryEntry(std::uint32_t index) const {
  const std::optional<std::uint32_t> count = NumberOfRvaAndSizes();
  if (!count) return std::nullopt;
  if (index >= *count || index >= kDataDirectoryEntries) return DataDirectory{};
  const std::uint32_t entry = kOptionalHeaderStart + kOptDataDirectory + kDataDirectorySize * index;
  const std::optional<std::uint32_t> rva = Nt32(entry);
  const std::optional<std::uint32_t> size = Nt32(entry + 4);
  if (!rva || !size) return std::nullopt;
  return DataDirectory{*rva, *size};
}

std::optional<std::uint64_t> PeHeaders::SectionTableOffset() const {
  const std::optional<std::uint32_t> lfanew = NtOffset();
  const std::optional<std::uint16_t> optionalSize = SizeOfOptionalHeader();
  if (!lfanew || !optionalSize) return std::nullopt;
  return std::uint64_t{*lfanew} + kOptionalHeaderStart + *optionalSize;
}

std::optional<SectionHeader> PeHeaders::Section(std::uint32_t index) const {
  const std::optional<std::uint64_t> table = SectionTableOffset();
  if (!table) return std::nullopt;
  // Wraps modulo 2^32 like every other address here.
  const auto header = static_cast<std::uint32_t>(base_ + *table + std::uint64_t{kSectionHeaderSize} * index);
  std::uint8_t bytes[kSectionHeaderSize];
  if (!ReadBytes(memory_, header, kSectionHeaderSize, bytes)) return std::nullopt;
  const auto get32 = [&bytes](std::uint32_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
  };
  return SectionHeader{get32(kSecVirtualSize), get32(kSecVirtualAddress), get32(kSecSizeOfRawData),
                       get32(kSecPointerToRawData), get32(kSecCharacteristics)};
}

}  // namespace l2bi
