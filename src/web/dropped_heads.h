// The file cipher of a dropped client: which of the dropped files the page reads the head of,
// and the count of the marks in the heads it read. The files are those the scanner reads for
// the same client: the regular files directly in the client's folder and, where that folder
// holds a subfolder named "system" in any case, the files directly in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace l2bi {

// The indexes, in the order given, of the `paths` (relative, '/'-separated, as the page
// hands them over) that lie directly in `folder` ("" for files dropped loose) or directly in
// a subfolder of it named "system" in any case. The client's libraries, `engine` and `core`
// (indexes into `paths`), are left out: the scan has their bytes whole and counts their
// heads itself.
std::vector<std::size_t> CipherHeadFiles(const std::vector<std::string>& paths,
                                         const std::string& folder, std::optional<std::size_t> engine,
                                         std::optional<std::size_t> core);

// Counts into `ciphers` the cipher number of each head in the `size` bytes at `heads`: one
// after another, each a byte that gives its length (up to 255) and then that many bytes,
// the first bytes of one file (fewer than a mark takes for a short file; none for a file
// that could not be read). A head whose length runs past the end is cut there. Heads that
// are not marked are passed over.
void CountCipherHeads(const std::uint8_t* heads, std::size_t size,
                      std::map<std::uint32_t, std::uint32_t>& ciphers);

}  // namespace l2bi
