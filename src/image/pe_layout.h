// Where each field of a 32-bit PE image's structures lies, from the start of its structure,
// as winnt.h lays them out. Every reader of the image's headers and tables takes its offsets
// from here; a reader keeps only its own rules for what it accepts.
#pragma once

#include <cstdint>

namespace l2bi::pe_layout {

// IMAGE_DOS_HEADER, from the image's first byte.
constexpr std::uint32_t kDosLfanew = 0x3C;  // e_lfanew

// IMAGE_NT_HEADERS32 and its IMAGE_FILE_HEADER, from the PE signature.
constexpr std::uint32_t kFileMachine = 0x04;               // FileHeader.Machine
constexpr std::uint32_t kFileNumberOfSections = 0x06;      // FileHeader.NumberOfSections
constexpr std::uint32_t kFileTimeDateStamp = 0x08;         // FileHeader.TimeDateStamp
constexpr std::uint32_t kFileSizeOfOptionalHeader = 0x14;  // FileHeader.SizeOfOptionalHeader

// IMAGE_OPTIONAL_HEADER32, from its Magic.
constexpr std::uint32_t kOptMagic = 0x00;                // Magic
constexpr std::uint32_t kOptImageBase = 0x1C;            // ImageBase
constexpr std::uint32_t kOptSectionAlignment = 0x20;     // SectionAlignment
constexpr std::uint32_t kOptFileAlignment = 0x24;        // FileAlignment
constexpr std::uint32_t kOptSizeOfImage = 0x38;          // SizeOfImage
constexpr std::uint32_t kOptSizeOfHeaders = 0x3C;        // SizeOfHeaders
constexpr std::uint32_t kOptNumberOfRvaAndSizes = 0x5C;  // NumberOfRvaAndSizes
constexpr std::uint32_t kOptDataDirectory = 0x60;        // DataDirectory[0]: RVA, then size

// IMAGE_DATA_DIRECTORY
constexpr std::uint32_t kDataDirectorySize = 8;
constexpr std::uint32_t kDataDirectoryEntries = 16;  // IMAGE_NUMBEROF_DIRECTORY_ENTRIES

// IMAGE_SECTION_HEADER
constexpr std::uint32_t kSecVirtualSize = 0x08;       // Misc.VirtualSize
constexpr std::uint32_t kSecVirtualAddress = 0x0C;    // VirtualAddress
constexpr std::uint32_t kSecSizeOfRawData = 0x10;     // SizeOfRawData
constexpr std::uint32_t kSecPointerToRawData = 0x14;  // PointerToRawData
constexpr std::uint32_t kSecCharacteristics = 0x24;   // Characteristics

// IMAGE_EXPORT_DIRECTORY
constexpr std::uint32_t kExportDirectorySize = 40;
constexpr std::uint32_t kExpNumberOfFunctions = 0x14;      // NumberOfFunctions
constexpr std::uint32_t kExpNumberOfNames = 0x18;          // NumberOfNames
constexpr std::uint32_t kExpAddressOfFunctions = 0x1C;     // AddressOfFunctions: RVAs, 4 bytes each
constexpr std::uint32_t kExpAddressOfNames = 0x20;         // AddressOfNames: RVAs, 4 bytes each
constexpr std::uint32_t kExpAddressOfNameOrdinals = 0x24;  // AddressOfNameOrdinals: 2 bytes each
constexpr std::uint32_t kExpFunctionSize = 4;
constexpr std::uint32_t kExpNameSize = 4;
constexpr std::uint32_t kExpOrdinalSize = 2;

// IMAGE_RESOURCE_DIRECTORY; its entries follow it.
constexpr std::uint32_t kResDirNamedEntries = 0x0C;  // NumberOfNamedEntries
constexpr std::uint32_t kResDirIdEntries = 0x0E;     // NumberOfIdEntries
constexpr std::uint32_t kResDirSize = 0x10;

// IMAGE_RESOURCE_DIRECTORY_ENTRY
constexpr std::uint32_t kResEntryName = 0x00;    // Name: an ID, or (high bit) a name's offset
constexpr std::uint32_t kResEntryOffset = 0x04;  // OffsetToData: (high bit) a subdirectory
constexpr std::uint32_t kResEntrySize = 0x08;
constexpr std::uint32_t kResHighBit = 0x80000000;

// IMAGE_RESOURCE_DATA_ENTRY
constexpr std::uint32_t kResDataOffsetToData = 0x00;  // OffsetToData: an RVA, not a tree offset
constexpr std::uint32_t kResDataSize = 0x04;          // Size
constexpr std::uint32_t kResDataEntrySize = 0x10;

constexpr std::uint32_t kRtVersion = 16;  // RT_VERSION

// IMAGE_DEBUG_DIRECTORY
constexpr std::uint32_t kDebugEntrySize = 28;
constexpr std::uint32_t kDebugTimeDateStamp = 0x04;     // TimeDateStamp
constexpr std::uint32_t kDebugType = 0x0C;              // Type
constexpr std::uint32_t kDebugSizeOfData = 0x10;        // SizeOfData
constexpr std::uint32_t kDebugAddressOfRawData = 0x14;  // AddressOfRawData: an RVA, 0 when not mapped
constexpr std::uint32_t kDebugTypeCodeView = 2;         // IMAGE_DEBUG_TYPE_CODEVIEW

// The CodeView records a debug entry points to, from their signature.
constexpr std::uint32_t kRsdsSignature = 0x53445352;  // "RSDS"
constexpr std::uint32_t kRsdsPath = 0x18;             // after signature, GUID (16) and age
constexpr std::uint32_t kNb10Signature = 0x3031424E;  // "NB10"
constexpr std::uint32_t kNb10Path = 0x10;             // after signature, offset, stamp and age

}  // namespace l2bi::pe_layout
