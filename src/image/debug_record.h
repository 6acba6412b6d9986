// The CodeView debug record of a loaded 32-bit PE image: the path of the program database
// its linker wrote, and the time stamp of the debug directory entry that points to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "image/data_directory.h"
#include "image/image_extent.h"
#include "memory/memory_view.h"

namespace l2bi {

struct DebugRecord {
  // The PDB path of an "RSDS" or "NB10" record: the bytes as the file holds them, up to
  // their zero, with no code-page conversion. None when the record is missing, is not
  // mapped, has another signature, or its path has no zero within the record and the image.
  std::optional<std::string> pdbPath;
  // TimeDateStamp of the CodeView entry. None when there is no CodeView entry, or its
  // stamp is 0 (a linker that writes no date leaves 0).
  std::optional<std::uint32_t> debugTimestamp;
};

// Reads the debug directory `debugDirectory` (DataDirectory[6]) of the image that lies at
// `extent` in `image`. Only the first entry of type
// IMAGE_DEBUG_TYPE_CODEVIEW counts: an entry of another type (a POGO or FPO table, say)
// carries a stamp of its own that says nothing about the program database, so a directory
// without a CodeView entry gives both none, as does a missing or empty one. Entries that
// lie past the image are not read, and the first entry that `image` does not hold whole
// (Holds: a gap, or zeros the view supplies) ends the search, so the work follows the bytes
// held, never the directory's claimed size. Never reads outside what `image` can read;
// never fails otherwise.
DebugRecord ReadDebugRecord(const MemoryView& image, ImageExtent extent,
                            DataDirectory debugDirectory);

}  // namespace l2bi
