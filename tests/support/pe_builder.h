// Builds PE32 image files in memory for tests: headers, sections and an export table laid
// out as a linker would, with every field a test may want to break at a known offset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace l2bi {

constexpr std::uint32_t kScnCode = 0x00000020;     // IMAGE_SCN_CNT_CODE
constexpr std::uint32_t kScnData = 0x00000040;     // IMAGE_SCN_CNT_INITIALIZED_DATA
constexpr std::uint32_t kScnExecute = 0x20000000;  // IMAGE_SCN_MEM_EXECUTE
constexpr std::uint32_t kScnRead = 0x40000000;     // IMAGE_SCN_MEM_READ
constexpr std::uint32_t kScnWrite = 0x80000000;    // IMAGE_SCN_MEM_WRITE
constexpr std::uint32_t kScnText = kScnCode | kScnExecute | kScnRead;
constexpr std::uint32_t kScnRdata = kScnData | kScnRead;

// Where the builder puts the headers in the file.
constexpr std::uint32_t kPeHeaderOffset = 0x80;                   // e_lfanew
constexpr std::uint32_t kOptionalHeaderOffset = kPeHeaderOffset + 0x18;
constexpr std::uint32_t kSectionTableOffset = kOptionalHeaderOffset + 0xE0;
constexpr std::uint32_t kSectionAlignment = 0x1000;
constexpr std::uint32_t kHeadersSize = 0x400;                   // SizeOfHeaders

class PeBuilder {
 public:
  std::uint32_t imageBase = 0x10000000;
  std::uint32_t timestamp = 0;
  std::uint16_t machine = 0x014C;    // i386
  std::uint16_t magic = 0x010B;      // PE32
  std::uint32_t fileAlignment = 0x200;
  // When true, every section's raw data lies at its RVA and FileAlignment equals
  // SectionAlignment: the file's bytes are then exactly the loaded image's.
  bool flat = false;

  // Adds a section after the previous one and returns its RVA. A `virtualSize` of 0 gives
  // the raw data's size; a larger one leaves an uninitialised tail.
  std::uint32_t AddSection(const std::string& name, std::uint32_t characteristics, Bytes raw,
                           std::uint32_t virtualSize = 0);

  // The RVA the next section will get.
  std::uint32_t NextRva() const;

  // Exports, sorted by name when built; a forwarder is the text "Library.Function".
  void AddExport(const std::string& name, std::uint32_t rva);
  void AddForwarder(const std::string& name, const std::string& target);

  // The whole file. With exports, an ".edata" section holding the export directory, the
  // address, name and ordinal tables and the names is added after the other sections.
  Bytes Build() const;

  // Offset in the built file of section `index`'s header.
  static std::uint32_t SectionHeaderOffset(std::size_t index) {
    return kSectionTableOffset + 40 * static_cast<std::uint32_t>(index);
  }

 private:
  struct Section {
    std::string name;
    std::uint32_t characteristics;
    Bytes raw;
    std::uint32_t virtualSize;
    std::uint32_t rva;
  };
  struct Export {
    std::string name;
    std::uint32_t rva;
    std::string forwarder;
  };
  std::vector<Section> sections_;
  std::vector<Export> exports_;
};

// The engine's decorated PrepareLoad name.
extern const char kTestPrepareLoad[];

// A test engine library: PrepareLoad behind one jmp thunk, the push of the address of
// `protocolText` at +26 of the method, the text in a read-only section.
Bytes SampleEngine(const std::string& protocolText, std::uint32_t timestamp, bool flat = false);

// A library of 4,096 bytes whose headers claim far more than it holds: one data section of
// 3 KiB of zeros in the file whose VirtualSize stretches the image to `sizeOfImage`, and
// (the case a fuzzer found) a debug directory at RVA 0x7F000000 claiming 0x683AA6FF bytes,
// in the section's uninitialised zeros. Its base is 0x00010000; its section's raw data lies
// at file offset 0x400 and RVA 0x1000. It exports nothing.
Bytes ClaimingLibrary(std::uint32_t sizeOfImage = 0xFFFE0000);

// Sets DataDirectory[index] of a file the builder made.
void SetDataDirectory(Bytes& file, std::uint32_t index, std::uint32_t rva, std::uint32_t size);

// A test core library whose data section holds `padding` bytes of non-zero filler, a zero
// byte, and `path` with its zero byte.
Bytes SampleCore(const std::string& path, std::uint32_t padding = 64, bool flat = false);

}  // namespace l2bi
