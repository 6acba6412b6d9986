#include "image/export_lookup.h"

#include <optional>

#include "image/pe_headers.h"
#include "image/pe_layout.h"

namespace l2bi {
namespace {

using namespace pe_layout;

// Whether a table of `count` items of `itemSize` bytes from `rva` lies inside the image.
bool TableInImage(const ImageExtent& image, std::uint32_t rva, std::uint32_t count,
                  std::uint32_t itemSize) {
  return image.Contains(rva, std::uint64_t{count} * itemSize);
}

ExportLookup Malformed(std::string detail) {
  return ExportLookup{ExportStatus::kMalformed, 0, std::move(detail)};
}

// Compares `name` with the zero-terminated string at `address` as strcmp does, reading no
// further than one byte past the length of `name`. None when a byte cannot be read.
std::optional<int> CompareName(const MemoryView& memory, std::uint32_t address,
                               const std::string& name) {
  for (std::uint32_t k = 0; k <= name.size(); ++k) {
    const std::optional<std::uint8_t> byte = ReadU8(memory, address + k);
    if (!byte) return std::nullopt;
    const auto want = k < name.size() ? static_cast<std::uint8_t>(name[k]) : std::uint8_t{0};
    if (want != *byte) return want < *byte ? -1 : 1;
    if (want == 0) break;
  }
  return 0;
}

}  // namespace

ExportLookup FindExport(const MemoryView& memory, std::uint32_t imageBase, const std::string& name) {
  // All address sums below wrap modulo 2^32, as they would in the process.
  const PeHeaders headers(memory, imageBase);
  if (!headers.NtOffset()) return Malformed("the DOS header cannot be read");
  const std::optional<std::uint32_t> signature = headers.PeSignature();
  if (!signature || *signature != kPeSignature) return Malformed("no PE header");
  const std::optional<ImageExtent> image = headers.Extent();
  if (!image) return Malformed("the optional header cannot be read");
  const std::optional<DataDirectory> exports = headers.DataDirectoryEntry(kExportDirectoryIndex);
  if (!exports) return Malformed("the data directories cannot be read");
  const std::uint32_t directory = exports->rva;
  const std::uint32_t directorySize = exports->size;
  if (directory == 0) return ExportLookup{ExportStatus::kNotFound, 0, "no export table"};
  if (!image->Contains(directory, kExportDirectorySize)) {
    return Malformed("the export directory lies outside the image");
  }

  const std::uint32_t table = image->Address(directory);
  const auto functionCount = ReadU32(memory, table + kExpNumberOfFunctions);
  const auto nameCount = ReadU32(memory, table + kExpNumberOfNames);
  const auto functions = ReadU32(memory, table + kExpAddressOfFunctions);
  const auto names = ReadU32(memory, table + kExpAddressOfNames);
  const auto ordinals = ReadU32(memory, table + kExpAddressOfNameOrdinals);
  if (!functionCount || !nameCount || !functions || !names || !ordinals) {
    return Malformed("the export directory cannot be read");
  }
  if (!TableInImage(*image, *names, *nameCount, kExpNameSize)) {
    return Malformed("the export name table lies outside the image");
  }
  if (!TableInImage(*image, *ordinals, *nameCount, kExpOrdinalSize)) {
    return Malformed("the export ordinal table lies outside the image");
  }
  if (!TableInImage(*image, *functions, *functionCount, kExpFunctionSize)) {
    return Malformed("the export address table lies outside the image");
  }

  // The names are sorted by strcmp, and the loader relies on that: a binary search, at most
  // 32 probes whatever the count.
  std::uint32_t low = 0;
  std::uint32_t high = *nameCount;
  while (low < high) {
    const std::uint32_t middle = low + (high - low) / 2;
    const std::optional<std::uint32_t> nameRva = ReadU32(memory, image->Address(*names + kExpNameSize * middle));
    if (!nameRva) return Malformed("the export name table cannot be read");
    if (!image->Contains(*nameRva, 1)) return Malformed("an export name lies outside the image");
    const std::optional<int> order = CompareName(memory, image->Address(*nameRva), name);
    if (!order) return Malformed("an export name cannot be read");
    if (*order < 0) {
      high = middle;
    } else if (*order > 0) {
      low = middle + 1;
    } else {
      const std::optional<std::uint16_t> ordinal =
          ReadU16(memory, image->Address(*ordinals + kExpOrdinalSize * middle));
      if (!ordinal) return Malformed("the export ordinal table cannot be read");
      if (*ordinal >= *functionCount) return Malformed("an export ordinal is out of range");
      const std::optional<std::uint32_t> rva = ReadU32(memory, image->Address(*functions + kExpFunctionSize * *ordinal));
      if (!rva) return Malformed("the export address table cannot be read");
      if (*rva == 0) return ExportLookup{ExportStatus::kNotFound, 0, "the export's address is empty"};
      // An address inside the export directory is the text "Library.Function" instead.
      if (*rva - directory < directorySize) {
        const std::optional<std::string> target = ReadCString(memory, image->Address(*rva));
        if (!target) return Malformed("the export's forwarder cannot be read");
        // The loader splits the text at a dot; without one it names nothing to load.
        if (target->find('.') == std::string::npos) {
          return Malformed("the export's forwarder is not of the form Library.Function");
        }
        return ExportLookup{ExportStatus::kForwarded, 0, *target};
      }
      if (!image->Contains(*rva, 1)) return Malformed("the export's address lies outside the image");
      return ExportLookup{ExportStatus::kFound, image->Address(*rva), std::string()};
    }
  }
  return ExportLookup{ExportStatus::kNotFound, 0, "no export of that name"};
}

}  // namespace l2bi
