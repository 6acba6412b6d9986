// A small archive the page's archive module makes and reads as soon as it starts, while the
// person is still choosing what to give. The browser compiles a module's code as it first
// runs, at first quickly and slowly running, and again for speed once a function has run
// long; a function already running keeps its first code until it returns. The first archive
// read in a new worker therefore unpacked and hashed its libraries at that first code, and
// took about a third longer than the next. This archive runs the same code first: the zip
// reader, the unpacking of deflated data, its check and the libraries' digest, over enough
// bytes that the browser recompiles them.
#pragma once

#include <cstdint>
#include <vector>

namespace l2bi {

// The archive: a zip whose "system" folder holds Core.dll and Engine.dll, each a run of zeros
// deflated (about 256 KiB and 1 MiB unpacked, a few KiB packed), and l2.ini, stored, whose
// head is a cipher mark.
std::vector<std::uint8_t> WarmUpArchive();

// The sizes the two libraries unpack to.
constexpr std::uint32_t kWarmUpCoreSize = 1 + 258 * 1016;
constexpr std::uint32_t kWarmUpEngineSize = 1 + 258 * 4064;

// Reads WarmUpArchive as an archive given to the page is read (ReadArchiveClients, each
// library hashed as it unpacks), and forgets the answer. True when it found the one client in
// it, both libraries unpacked whole to their sizes and no problem: then the code an archive's
// reading runs has run.
bool WarmArchiveReading();

}  // namespace l2bi
