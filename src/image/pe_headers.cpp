#include "image/pe_headers.h"

#include "image/pe_layout.h"

namespace l2bi {
using namespace pe_layout;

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
