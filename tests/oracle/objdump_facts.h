// What `objdump -p` (GNU binutils) prints about a PE image, read back from its text: the
// link time stamp, the preferred base and the named exports. The oracle that our own PE
// reading is checked against.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace l2bi {

struct ObjdumpExport {
  std::string name;
  bool listed = false;    // objdump printed an address table entry for the name's ordinal
  std::uint32_t rva = 0;  // that entry's RVA (the forwarder text's, for a forwarder)
  std::string forwarder;  // "Library.Function" when the entry is a forwarder
};

struct ObjdumpFacts {
  // "Time/Date", which objdump prints as a local date: read back as UTC, so the text must
  // come from a run with TZ=UTC. None when the line is missing or not a date.
  std::optional<std::uint32_t> timestamp;
  std::optional<std::uint32_t> imageBase;  // "ImageBase"
  std::uint32_t declaredNames = 0;         // "[Name Pointer/Ordinal] Table" count
  std::vector<ObjdumpExport> exports;      // the name pointer table, in its order
};

ObjdumpFacts ParseObjdumpPrivateHeaders(const std::string& text);

}  // namespace l2bi
