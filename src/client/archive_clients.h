// The clients inside one archive, found and read in one pass over it, without unpacking
// anything to disk: every folder in it that holds Engine.dll (in any case) is a client, with
// Core.dll beside it, as on disk. The two libraries are unpacked into memory; of every other
// file only the first bytes are, for the file cipher and to tell an archive inside the
// archive, which is never opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/archive_signature.h"
#include "archive/archive_volumes.h"  // ArchiveStem, for the claim
#include "client/client_facts.h"
#include "client/client_scan.h"  // LibrarySource
#include "client/file_cipher.h"
#include "memory/byte_source.h"

namespace l2bi {

// Where the libraries' bytes go when the caller would not have them held whole in memory (the
// page's archive module, whose memory never shrinks once grown): each library chosen in a
// folder, a piece at a time as it unpacks (Take, between Begin and End).
class LibraryBytesSink : public EntryDataSink {
 public:
  // A library's bytes begin, of `statedSize` when the archive states one (a claim). Returns
  // the number its bytes go under, a new one for each library.
  virtual std::uint32_t Begin(std::optional<std::uint64_t> statedSize) = 0;
  // The pieces since Begin are the library's bytes, whole (`whole`), or not its bytes at all
  // (the unpacking failed or was refused).
  virtual void End(bool whole) = 0;
};

// A library as the archive gave it: its bytes, or why there are none.
struct ArchivedLibrary {
  std::string name;                 // its file name as the archive stores it: "Engine.dll"
  FilledBytes bytes;  // unpacked whole, unless a sink took them
  // The number a LibraryBytesSink gave its bytes, when one took them whole; `bytes` is then
  // empty.
  std::optional<std::uint32_t> streamed;
  // Why the library could not be unpacked, as words after its name ("is encrypted in the
  // archive; no password is ever asked for"); empty when `bytes` hold it.
  std::string readError;
};

struct ArchivedClient {
  std::string folder;  // inside the archive, '/'-separated; "" for the archive's top
  ArchivedLibrary engine;
  std::optional<ArchivedLibrary> core;  // none when the folder holds no Core.dll
  // The cipher marks at the heads of the files in the folder and, for a client's root
  // folder, in its system folder, as the scan of a folder on disk counts them.
  std::map<std::uint32_t, std::uint32_t> fileCiphers;
  // The client's own problems, as sentences: two entries of one library's name, a file in
  // its folders whose head could not be read.
  std::vector<std::string> problems;
};

struct ArchiveContents {
  // Ordered by folder, name by name in byte order, as a search on disk orders clients.
  std::vector<ArchivedClient> clients;
  // The archive's own problems, each a sentence to follow the archive's path: it cannot be
  // opened or is damaged, a name that climbs out of it or is absolute, an archive inside it.
  // Clients found before a failure are still in `clients`.
  std::vector<std::string> problems;
};

// The most bytes of a file's head read for the cipher mark and an archive's signature.
constexpr auto kArchivedHeadSize = static_cast<std::uint32_t>(
    kArchiveSignatureSize > kFileCipherHeaderSize ? kArchiveSignatureSize : kFileCipherHeaderSize);

// Reads the archive whose bytes `volumes` hold, one after another (one source for a single
// archive, the volumes of a multi-volume set in order). A library that unpacks to more than
// `limit` bytes is refused while it unpacks (the reader's own limit unless a caller, such as a
// fuzz target that must stay fast, asks for less). Each library's bytes are kept in its
// `bytes`, or, given a `sink`, handed to it as they unpack and numbered in `streamed`. Never
// fails: what cannot be read is among the problems.
ArchiveContents ReadArchiveClients(const std::vector<ByteSource*>& volumes,
                                   std::uint64_t limit = kMaxArchiveEntrySize,
                                   LibraryBytesSink* sink = nullptr);

// What an archive that was named to be read, and holds neither a client nor a problem, is
// said to be: "no client in it (no Engine.dll)", after the archive's path.
constexpr char kNoClientInArchive[] = "no client in it (no Engine.dll)";

// What a folder named to be read, in which `archives` archives (1 or more) were found and
// read, is said to be when neither it nor they hold a client: "no client in it (no
// Engine.dll, nor in the 2 archives in it)", after the folder's path.
std::string NoClientInFolderOrArchives(std::size_t archives);

// What a file named to be read that is neither an archive this program reads nor a library
// is said to be, after its path: "not an archive or library this program reads: " and `what`,
// what its first bytes are ("it begins 50 4B 20 69 …", or the archive reader's own words).
std::string NotReadWords(const std::string& what);

// `library` as the scan takes it: over `bytes`, a source the caller keeps of the library's
// unpacked bytes, or, when the archive gave none, with the reason.
LibrarySource ArchivedLibrarySource(const ArchivedLibrary& library, BufferSource& bytes);

// The facts of a client found in an archive, scanned from the bytes the archive gave as
// ScanClient scans a client on disk, with the cipher counts of its folders and its own
// problems (each a problem of the client): ScanUnpackedClient.
ClientFacts ScanArchivedClient(const ArchivedClient& client);

// Where a client found in an archive is, as the scanner and the page both name it.
struct ArchivedPlace {
  // Its folder "ARCHIVE: FOLDER" ("ARCHIVE: ." for the archive's top), its libraries
  // "ARCHIVE: FOLDER/NAME", and the archive, each with the archive's path as given.
  ClientFiles files;
  // The path whose names may make a folder claim: the archive's name without its
  // extensions (ArchiveStem), then the folders inside it.
  std::string claimPath;
  // The libraries' file names as the archive stores them ("ENGINE.DLL"), for sentences about
  // them: the path of a library at the archive's top has no '/' to find its name by. The
  // core's is "" when there is none.
  std::string engineName;
  std::string coreName;
};

// The place of `client`, found in the archive given as `archive`. `claimArchive` is the same
// archive's path as far up as folder names may claim (the scanner's is absolute); '/' or '\'
// may separate its folders.
ArchivedPlace PlaceInArchive(const std::string& archive, const std::string& claimArchive,
                             const ArchivedClient& client);


}  // namespace l2bi
