// Where the fields of a 32-bit PE image's headers lie, as the Windows loader reads them.
// Offsets are from the start of the structure named in the group's heading.
#pragma once

#include <cstdint>

namespace l2bi {

constexpr std::uint16_t kDosSignature = 0x5A4D;     // "MZ"
constexpr std::uint32_t kPeSignature = 0x00004550;  // "PE\0\0"

// From the image's first byte: IMAGE_DOS_HEADER.
constexpr std::uint32_t kDosLfanew = 0x3C;      // e_lfanew: where the PE signature lies
constexpr std::uint32_t kDosHeaderSize = 0x40;

// From the PE signature: IMAGE_NT_HEADERS32 and its IMAGE_FILE_HEADER.
constexpr std::uint32_t kFileMachine = 0x04;               // FileHeader.Machine
constexpr std::uint32_t kFileNumberOfSections = 0x06;      // FileHeader.NumberOfSections
constexpr std::uint32_t kFileTimeDateStamp = 0x08;         // FileHeader.TimeDateStamp
constexpr std::uint32_t kFileSizeOfOptionalHeader = 0x14;  // FileHeader.SizeOfOptionalHeader
constexpr std::uint32_t kOptionalHeader = 0x18;            // OptionalHeader

// From the optional header: IMAGE_OPTIONAL_HEADER32.
constexpr std::uint32_t kOptMagic = 0x00;                // Magic
constexpr std::uint32_t kOptImageBase = 0x1C;            // ImageBase
constexpr std::uint32_t kOptSectionAlignment = 0x20;     // SectionAlignment
constexpr std::uint32_t kOptFileAlignment = 0x24;        // FileAlignment
constexpr std::uint32_t kOptSizeOfImage = 0x38;          // SizeOfImage
constexpr std::uint32_t kOptSizeOfHeaders = 0x3C;        // SizeOfHeaders
constexpr std::uint32_t kOptNumberOfRvaAndSizes = 0x5C;  // NumberOfRvaAndSizes
constexpr std::uint32_t kOptExportDirectory = 0x60;      // DataDirectory[0]: RVA, then size

}  // namespace l2bi
