#include "support/pe_builder.h"

#include <algorithm>

namespace l2bi {
namespace {

std::uint32_t AlignUp(std::uint32_t value, std::uint32_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

}  // namespace

const char kTestPrepareLoad[] = "?PrepareLoad@FL2ReplayManager@@AAEHXZ";

std::uint32_t PeBuilder::NextRva() const {
  if (sections_.empty()) return kSectionAlignment;
  const Section& last = sections_.back();
  return last.rva + AlignUp(std::max<std::uint32_t>(last.virtualSize, 1), kSectionAlignment);
}

std::uint32_t PeBuilder::AddSection(const std::string& name, std::uint32_t characteristics,
                                    Bytes raw, std::uint32_t virtualSize) {
  const std::uint32_t rva = NextRva();
  const auto size = virtualSize != 0 ? virtualSize : static_cast<std::uint32_t>(raw.size());
  sections_.push_back(Section{name, characteristics, std::move(raw), size, rva});
  return rva;
}

void PeBuilder::AddExport(const std::string& name, std::uint32_t rva) {
  exports_.push_back(Export{name, rva, std::string()});
}

void PeBuilder::AddForwarder(const std::string& name, const std::string& target) {
  exports_.push_back(Export{name, 0, target});
}

Bytes PeBuilder::Build() const {
  std::vector<Section> sections = sections_;
  std::uint32_t exportRva = 0;
  std::uint32_t exportSize = 0;
  if (!exports_.empty()) {
    // Directory, then the address, name pointer and ordinal tables, then the strings.
    std::vector<Export> sorted = exports_;
    std::sort(sorted.begin(), sorted.end(),
              [](const Export& a, const Export& b) { return a.name < b.name; });
    const auto count = static_cast<std::uint32_t>(sorted.size());
    exportRva = NextRva();
    const std::uint32_t functions = 40;
    const std::uint32_t names = functions + 4 * count;
    const std::uint32_t ordinals = names + 4 * count;
    std::uint32_t strings = ordinals + 2 * count;
    Bytes edata(strings, 0);
    const auto addString = [&edata](const std::string& text) {
      const auto at = static_cast<std::uint32_t>(edata.size());
      edata.insert(edata.end(), text.begin(), text.end());
      edata.push_back(0);
      return at;
    };
    Put32(edata, 0x0C, exportRva + addString("test.dll"));  // Name
    Put32(edata, 0x10, 1);                                    // Base
    Put32(edata, 0x14, count);                                // NumberOfFunctions
    Put32(edata, 0x18, count);                                // NumberOfNames
    Put32(edata, 0x1C, exportRva + functions);                // AddressOfFunctions
    Put32(edata, 0x20, exportRva + names);                    // AddressOfNames
    Put32(edata, 0x24, exportRva + ordinals);                 // AddressOfNameOrdinals
    for (std::uint32_t i = 0; i < count; ++i) {
      const Export& e = sorted[i];
      const std::uint32_t address = e.forwarder.empty() ? e.rva : exportRva + addString(e.forwarder);
      Put32(edata, functions + 4 * i, address);
      Put32(edata, names + 4 * i, exportRva + addString(e.name));
      Put16(edata, ordinals + 2 * i, static_cast<std::uint16_t>(i));
    }
    exportSize = static_cast<std::uint32_t>(edata.size());
    sections.push_back(Section{".edata", kScnRdata, edata, exportSize, exportRva});
  }

  const std::uint32_t alignment = flat ? kSectionAlignment : fileAlignment;
  std::uint32_t rawEnd = AlignUp(kHeadersSize, alignment);
  std::vector<std::uint32_t> rawPointers;
  for (const Section& s : sections) {
    const std::uint32_t pointer = flat ? s.rva : rawEnd;
    rawPointers.push_back(pointer);
    rawEnd = pointer + AlignUp(static_cast<std::uint32_t>(s.raw.size()), alignment);
  }
  std::uint32_t sizeOfImage = AlignUp(kHeadersSize, kSectionAlignment);
  if (!sections.empty()) {
    const Section& last = sections.back();
    sizeOfImage = last.rva + AlignUp(std::max<std::uint32_t>(last.virtualSize, 1), kSectionAlignment);
  }
  Bytes file(std::max(rawEnd, flat ? sizeOfImage : rawEnd), 0);

  file[0] = 'M';
  file[1] = 'Z';
  Put32(file, 0x3C, kPeHeaderOffset);
  const std::uint32_t pe = kPeHeaderOffset;
  file[pe] = 'P';
  file[pe + 1] = 'E';
  Put16(file, pe + 0x04, machine);
  Put16(file, pe + 0x06, static_cast<std::uint16_t>(sections.size()));
  Put32(file, pe + 0x08, timestamp);
  Put16(file, pe + 0x14, 0xE0);    // SizeOfOptionalHeader
  Put16(file, pe + 0x16, 0x2102);  // executable, 32-bit machine, DLL
  const std::uint32_t opt = kOptionalHeaderOffset;
  Put16(file, opt + 0x00, magic);
  Put32(file, opt + 0x1C, imageBase);
  Put32(file, opt + 0x20, kSectionAlignment);
  Put32(file, opt + 0x24, alignment);
  Put16(file, opt + 0x28, 4);      // MajorOperatingSystemVersion
  Put16(file, opt + 0x30, 4);      // MajorSubsystemVersion
  Put32(file, opt + 0x38, sizeOfImage);
  Put32(file, opt + 0x3C, kHeadersSize);
  Put16(file, opt + 0x44, 3);      // Subsystem: console
  Put32(file, opt + 0x5C, 16);     // NumberOfRvaAndSizes
  SetDataDirectory(file, 0, exportRva, exportSize);

  for (std::size_t i = 0; i < sections.size(); ++i) {
    const Section& s = sections[i];
    const std::uint32_t header = SectionHeaderOffset(i);
    std::copy(s.name.begin(), s.name.begin() + std::min<std::size_t>(8, s.name.size()),
              file.begin() + header);
    Put32(file, header + 0x08, s.virtualSize);
    Put32(file, header + 0x0C, s.rva);
    Put32(file, header + 0x10, AlignUp(static_cast<std::uint32_t>(s.raw.size()), alignment));
    Put32(file, header + 0x14, s.raw.empty() ? 0 : rawPointers[i]);
    Put32(file, header + 0x24, s.characteristics);
    std::copy(s.raw.begin(), s.raw.end(), file.begin() + rawPointers[i]);
  }
  return file;
}

Bytes SampleEngine(const std::string& protocolText, std::uint32_t timestamp, bool flat) {
  PeBuilder pe;
  pe.timestamp = timestamp;
  pe.flat = flat;
  const std::uint32_t textRva = pe.NextRva();
  const std::uint32_t dataRva = textRva + kSectionAlignment;
  Bytes code(64, 0x90);  // nop
  code[0] = 0xE9;        // jmp rel32 to +16, the method itself
  Put32(code, 1, 16 - 5);
  code[16 + 26] = 0x68;  // push imm32: the text's address
  Put32(code, 16 + 27, pe.imageBase + dataRva);
  code[16 + 31] = 0xC3;  // ret
  pe.AddSection(".text", kScnText, code);
  Bytes text(protocolText.begin(), protocolText.end());
  text.push_back(0);
  pe.AddSection(".rdata", kScnRdata, text);
  pe.AddExport("?PrepareSave@FL2ReplayManager@@AAEHXZ", textRva + 48);
  pe.AddExport(kTestPrepareLoad, textRva);
  return pe.Build();
}

Bytes ClaimingLibrary(std::uint32_t sizeOfImage) {
  PeBuilder pe;
  pe.imageBase = 0x00010000;
  pe.timestamp = 1400000000;
  constexpr std::uint32_t kRaw = 0xC00;  // with the 0x400 bytes of headers, 4 KiB
  pe.AddSection(".data", kScnData | kScnRead | kScnWrite, Bytes(kRaw, 0),
                sizeOfImage - kSectionAlignment);
  Bytes file = pe.Build();
  SetDataDirectory(file, 6, 0x7F000000, 0x683AA6FF);  // the debug directory
  return file;
}

void SetDataDirectory(Bytes& file, std::uint32_t index, std::uint32_t rva, std::uint32_t size) {
  Put32(file, kOptionalHeaderOffset + 0x60 + 8 * index, rva);
  Put32(file, kOptionalHeaderOffset + 0x64 + 8 * index, size);
}

Bytes SampleCore(const std::string& path, std::uint32_t padding, bool flat) {
  PeBuilder pe;
  pe.timestamp = 1234567890;
  pe.flat = flat;
  pe.imageBase = 0x10800000;
  Bytes data(padding, 0x41);
  data.push_back(0);  // the path is a string of its own
  data.insert(data.end(), path.begin(), path.end());
  data.push_back(0);
  pe.AddSection(".text", kScnText, Bytes{0xC3});
  pe.AddSection(".data", kScnData | kScnRead | kScnWrite, data);
  return pe.Build();
}

}  // namespace l2bi
