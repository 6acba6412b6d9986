// What the page's archive module calls: an archive a person gave the page, read in one pass by
// the scanner's own ReadArchiveClients, and each client found in it handed on to the main
// module as an ArchivedClientRecord with its libraries' bytes, to be scanned and answered as a
// client given as files. A module of its own, loaded only when the page is given an archive,
// so that the page's first load carries no libarchive. A C interface, called by name from the
// page's script; nothing thrown leaves it. All texts are UTF-8 and zero-terminated.
#pragma once

#include <cstdint>

namespace l2bi {

// The largest archive the page reads whole, where it cannot read one a part at a time (a page
// opened from disk may start no worker, the only place a part can be read synchronously). A
// browser reads a file whole into memory only up to about 2 GiB (Chromium refuses a little
// less than 2^31 bytes); the page stays below that, so that a larger archive is refused with a
// sentence before any of it is read.
constexpr std::uint32_t kMaxArchiveFileSize = 2000u << 20;

// One archive's reading, owned by the page until it hands it back.
struct WebArchiveReading;

}  // namespace l2bi

extern "C" {

// Appends `size` bytes at `data` to the library the script holds as number `number`, which
// the first piece starts (a library of no bytes gets none); `statedSize` is the size the
// archive states for it, or -1. Provided by the page's script (web/page_files.js), which
// keeps the bytes while the archive is read: a library's bytes are handed over a piece at a
// time as they unpack (l2bi_read_archive), never held whole in the module's memory. Pieces of
// bytes that turn out not to be the library's (its unpacking failed) are let go with the
// reading; only the numbers the reading names (l2bi_archive_library_number) are libraries.
void l2bi_take_archived_bytes(std::uint32_t number, double statedSize, const std::uint8_t* data,
                              std::uint32_t size);

// kMaxArchiveFileSize, for the page's check before it reads an archive.
std::uint32_t l2bi_max_archive_file_size() noexcept;

// Reads a small archive the module makes itself and forgets what it found, so that the
// browser has compiled the code an archive's reading runs before the first archive a person
// gives (web/warm_up_archive.h): called once the module has started. 1 when the reading found
// what the archive holds, 0 when it did not (then the first archive is only slower).
std::int32_t l2bi_warm_archive_reading() noexcept;

// Reads the archive given as `path` (relative, '/'-separated, as the browser gives it), as it
// became when the page read it:
//   state 0, read: its `size` bytes are the page's file number `file` (l2bi_read_page_file),
//     which the page keeps until this returns;
//   state 1, not read: its size, `size`, is above l2bi_max_archive_file_size;
//   state 2, not read: the browser could not read it, and said `readError`;
//   state 3, read a part at a time: its `size` bytes, of any size, are asked of the script as
//     they are needed (l2bi_read_archive_part, web/archive_parts.h); `file` is unused.
// What cannot be read is among the archive's problems. Null only when the module has no memory
// even for the answer.
l2bi::WebArchiveReading* l2bi_read_archive(const char* path, std::int32_t state, std::uint32_t file,
                                           double size, const char* readError) noexcept;

// Whether a file given on its own is an archive, decided as the scanner decides for a file
// named as a PATH: libarchive is asked (ArchiveReader::Recognise: every format it reads, a
// self-extracting .exe too), its bytes given as to l2bi_read_archive (`state` and the rest
// alike). The answer's kind (l2bi_archive_kind): 1 an archive, to be read with
// l2bi_read_archive (a file that is damaged, too large or that the browser could not read
// too, so that the reading says why); 2 not an archive but a Windows library ("MZ"), which the
// scanner reads as an engine library; 0 neither, and its one problem then says what it is
// instead, in the scanner's words ("not an archive or library this program reads: it begins
// …"). Null only when the module has no memory even for the answer.
l2bi::WebArchiveReading* l2bi_recognise_archive(const char* path, std::int32_t state,
                                                std::uint32_t file, double size,
                                                const char* readError) noexcept;
std::int32_t l2bi_archive_kind(const l2bi::WebArchiveReading* reading) noexcept;

// The archive's path as the page shows it, its control characters written as \xHH.
const char* l2bi_archive_place(const l2bi::WebArchiveReading* reading) noexcept;

// The archive's own problems, each a sentence to follow its path, as the scanner says them:
// it is damaged (what came before is reported), its list of entries is encrypted, a name
// climbs out of it, an archive inside it, no client in it; how many, and the `i`th ("" when
// `i` is not below the count).
std::uint32_t l2bi_archive_problem_count(const l2bi::WebArchiveReading* reading) noexcept;
const char* l2bi_archive_problem(const l2bi::WebArchiveReading* reading, std::uint32_t i) noexcept;

// The clients found, in the scanner's order: how many, and for client `client` its
// ArchivedClientRecord and its size in bytes (null and 0 for a client that is not there).
std::uint32_t l2bi_archive_client_count(const l2bi::WebArchiveReading* reading) noexcept;
const std::uint8_t* l2bi_archive_client(const l2bi::WebArchiveReading* reading,
                                        std::uint32_t client) noexcept;
std::uint32_t l2bi_archive_client_size(const l2bi::WebArchiveReading* reading,
                                       std::uint32_t client) noexcept;

// The bytes the archive gave for client `client`'s engine (`library` 0) or core (1): the
// number the script was given them under (l2bi_take_archived_bytes), their count and their
// SHA-256 (64 lower-case hex digits); -1, -1 and "" when it gave none (the record says why)
// or there is no such library.
std::int32_t l2bi_archive_library_number(const l2bi::WebArchiveReading* reading,
                                         std::uint32_t client, std::int32_t library) noexcept;
std::int32_t l2bi_archive_library_size(const l2bi::WebArchiveReading* reading,
                                       std::uint32_t client, std::int32_t library) noexcept;
const char* l2bi_archive_library_sha256(const l2bi::WebArchiveReading* reading,
                                        std::uint32_t client, std::int32_t library) noexcept;

void l2bi_free_archive_reading(l2bi::WebArchiveReading* reading) noexcept;

}  // extern "C"
