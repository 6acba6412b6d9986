// What reading a catalogue file yields before any rule beyond its format is applied: the
// entries and signs that read cleanly, where each part of them stands in the file, and every
// fault of the format. ParseCatalogue and CheckCatalogue share it; nothing else needs it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/release.h"
#include "catalogue/release_windows.h"

namespace l2bi {

struct CatalogueFault {
  std::uint32_t line;  // 1-based
  std::string text;    // "FILE:LINE: what is wrong", one line
};

// Where an entry's parts stand in the file, for messages about them.
struct EntryLines {
  std::uint32_t header = 0;      // its [[release]] line
  std::uint32_t confidence = 0;
  std::uint32_t disputes = 0;    // 0 when the entry has none
  std::vector<std::uint32_t> sources;  // one per source
};

struct SignLines {
  std::uint32_t header = 0;  // its [[sign]] line
  std::uint32_t source = 0;
};

struct CatalogueReading {
  std::vector<Release> entries;      // the file's order; windows computed from `signs`
  std::vector<EntryLines> entryLines;  // one per entry
  std::vector<DatedSign> signs;
  std::vector<SignLines> signLines;  // one per sign
  std::optional<std::string> updated;  // "YYYY-MM-DD", when the file gives its date
  std::vector<CatalogueFault> faults;  // the format's, in the order they were found
};

// Reads `text`, the contents of `fileName`. Entries and signs with a fault are left out of
// the reading; the rest are kept, and windows are computed for the entries that are kept.
CatalogueReading ReadCatalogueText(const std::string& text, const std::string& fileName);

// "FILE:LINE: what", with any control character of `what` written as \xHH.
std::string FaultText(const std::string& fileName, std::uint32_t line, const std::string& what);

}  // namespace l2bi
