// Reading inside an archive with libarchive: every format it reads but mtree (refused by
// name: it names files on disk) and raw, plain or compressed with every filter it undoes by
// itself (gzip, bzip2, xz, lzma, lzip, compress, lz4 and zstd where built with them, uu, rpm);
// a filter libarchive would unpack by running another program is named, never run. The
// archive's bytes come from ByteSources (a file on disk for the scanner, memory for the
// page) and an entry's data goes to the caller's buffer: nothing is written anywhere, and no
// name in the archive is ever used as a path. Entries are read in the order the archive
// holds them, one pass: the data of an entry can be read only while it is the current one.
// A reader is used by one thread at a time; readers on different threads are independent
// (each of its calls puts the calling thread in a UTF-8 locale of its own while it runs, for
// libarchive's conversion of names, and puts back the one it found).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "memory/byte_source.h"
#include "platform/memory_hints.h"

namespace l2bi {

// The most bytes one entry may unpack to when it is read whole. A client's Engine.dll and
// Core.dll are below 64 MiB; twice that leaves room for a larger build, and it bounds what
// an archive that unpacks to far more than it holds (a "zip bomb") can cost: the read stops
// as soon as the data passes it, with at most this much in memory.
constexpr std::uint64_t kMaxArchiveEntrySize = std::uint64_t{128} * 1024 * 1024;

// What takes an entry's data as it unpacks (ArchiveReader::StreamData).
class EntryDataSink {
 public:
  virtual ~EntryDataSink() = default;
  // The next `size` bytes of the data; they are valid only during the call.
  virtual void Take(const std::uint8_t* data, std::size_t size) = 0;
};

// How a call on an archive went.
enum class ArchiveStatus {
  kOk,
  kEnd,             // NextEntry: the archive ended where its format says it ends
  kNotAnArchive,    // Open, Recognise: the bytes are none of the formats read here
  kDamaged,         // truncated or corrupt: the bytes end early or contradict themselves
  kEncrypted,       // the entry's data, or the archive's own headers, are encrypted
  kUnsupported,     // a format, filter or compression method that cannot be read here
  kTooLarge,        // the entry unpacks to more than the limit asked for
  kSourceFailed,    // a ByteSource could not be read (its failure() is in the message)
};

enum class ArchiveEntryKind { kFile, kFolder, kSymbolicLink, kHardLink, kOther };

// An entry's `warning` when its name could not be read and libarchive said nothing of why.
constexpr char kEntryNameUnreadable[] = "the entry's name cannot be read";

struct ArchiveEntry {
  // The entry's name as the archive stores it, as bytes: UTF-8 where the format says its names
  // are (zip's UTF-8 flag, 7z, RAR 5, pax tar), otherwise the stored bytes unchanged (on
  // Windows libarchive reads those in the system's code pages, as Windows' own tools wrote
  // them, and gives UTF-8). It may hold "..", start with "/", or contain control characters;
  // it is never opened as a path.
  std::string path;
  bool pathIsUtf8 = false;
  // True when the name could not be read at all (a name the archive says is UTF-8 but is
  // not); `path` is then empty and `warning` says why.
  bool pathUnreadable = false;
  ArchiveEntryKind kind = ArchiveEntryKind::kOther;
  // The unpacked size, when the archive states it (a stated size is a claim: reads still
  // count what actually comes out).
  std::optional<std::uint64_t> size;
  // The data or the entry's metadata is encrypted. Such an entry's data is never read: no
  // passphrase is ever asked for or tried.
  bool encrypted = false;
  // What a link entry points at, as stored; empty for other kinds.
  std::string linkTarget;
  // libarchive's warning about this entry's header, when it had one; empty otherwise.
  std::string warning;
};

class ArchiveReader {
 public:
  ArchiveReader();
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // Whether libarchive takes `volumes` (as Open below) for an archive, from its first bytes
  // alone: kOk when one of the formats read here recognises it (it may still turn out damaged
  // further on). Otherwise kNotAnArchive, with message() saying what the bytes are instead
  // ("an empty file", "gzip-compressed data that holds no archive", "it begins 25 50 44 46
  // … ("%PDF-1.4")"); kUnsupported for bytes that are named but not read ("lzop-compressed
  // data, …", "an mtree file, …"); kSourceFailed. Nothing stays open.
  ArchiveStatus Recognise(const std::vector<ByteSource*>& volumes);

  // Opens the archive whose bytes are `volumes`, one after another: one source for a single
  // archive, the volumes of a multi-volume set in order otherwise (x.7z.001, x.7z.002, …;
  // x.part1.rar, x.part2.rar, …). The sources must outlive the reader and stay unchanged.
  // Any archive opened before is closed first. kOk, or kNotAnArchive (as Recognise says it),
  // kDamaged, kUnsupported (a method or format named: "the 7z method Deflate64 is not one
  // libarchive unpacks"), kEncrypted ("its list of entries is encrypted") or kSourceFailed
  // with message() saying why.
  ArchiveStatus Open(const std::vector<ByteSource*>& volumes);

  // Moves to the next entry and describes it in `entry` (left untouched unless kOk). kOk;
  // kEnd after the last one; kDamaged, kEncrypted (the entries after an encrypted one, which
  // some formats cannot pass over), kUnsupported or kSourceFailed with message() saying why.
  // After any result but kOk the archive has no further entries.
  ArchiveStatus NextEntry(ArchiveEntry* entry);

  // Reads the current entry's data whole into `data`, replacing what it held, as long as it
  // unpacks to at most `limit` bytes: reading stops as soon as it has more than that
  // (kTooLarge), so a bomb is refused while it unpacks. An entry that states a size above
  // the limit is refused before any of its data is read. kOk; kEncrypted, kUnsupported
  // (the entry's compression method), kDamaged or kSourceFailed with message(); `data` then
  // holds an unspecified part of the entry. kEnd when there is no current entry or its data
  // was read already (by this or ReadHead).
  // `Bytes` is std::vector<std::uint8_t>, or FilledBytes for memory asked of the system for
  // filling whole (large blocks in large pages).
  template <typename Bytes>
  ArchiveStatus ReadData(std::uint64_t limit, Bytes* data);

  // The same as ReadData, the data given to `sink` a piece at a time as it unpacks, in order
  // (a hole of a sparse file as zeros), instead of gathered in memory: at most `limit` bytes
  // reach the sink. On any result but kOk the pieces given are not the entry's data.
  ArchiveStatus StreamData(std::uint64_t limit, EntryDataSink* sink);

  // Reads the first `count` bytes of the current entry's data into `head` (fewer when the
  // entry is shorter), replacing what it held; the rest is skipped when the next entry is
  // asked for. The same results as ReadData, kTooLarge aside.
  ArchiveStatus ReadHead(std::uint32_t count, std::vector<std::uint8_t>* head);

  // Why the last call did not return kOk or kEnd; empty after kOk and kEnd.
  const std::string& message() const { return message_; }

  // The archive's format as libarchive names it ("ZIP 2.0 (deflation)", "7-Zip", "RAR5",
  // "GNU tar format"), known once Open has succeeded (and still after kEnd); empty when no
  // format took the bytes.
  std::string formatName() const;
  // The filters the archive is wrapped in, outermost first ("xz", "gzip"); empty for none.
  std::vector<std::string> filterNames() const;

  // How many bytes of entry data libarchive has handed out since Open: what the reads cost,
  // for tests that a refused entry stopped early.
  std::uint64_t unpackedBytes() const { return unpacked_; }

  struct Stream;  // the volumes, read as one run of bytes

 private:
  struct Handle;  // libarchive's archive object and what Open learnt with it

  // Closes the archive and forgets its volumes.
  void Close();
  // Sets libarchive up over `volumes` and lets it choose the filters and the format (kOk), or
  // says what the bytes are instead (Unrecognised).
  ArchiveStatus Start(const std::vector<ByteSource*>& volumes);
  // The status and message for a libarchive call that returned `result` (not ARCHIVE_OK).
  ArchiveStatus Failure(int result);
  // Start's answer when no format took the bytes: what they are, by the filters undone,
  // the filters not run, a format refused by name, or their first bytes.
  ArchiveStatus Unrecognised();
  // Whether the current entry's data may be read now (kOk), and that it is no longer.
  ArchiveStatus StartData();
  // The current entry's data, appended to `out` until it ends (kOk) or until `out` holds
  // `most` bytes and there are more (kTooLarge); the failure's status otherwise.
  template <typename Bytes>
  ArchiveStatus ReadInto(std::uint64_t most, Bytes* out);

  std::unique_ptr<Stream> stream_;
  std::unique_ptr<Handle> handle_;  // after stream_: libarchive goes first
  std::string message_;
  std::uint64_t unpacked_ = 0;
  bool entryReadable_ = false;      // a current entry whose data has not been read yet
  bool currentEncrypted_ = false;   // the current entry is encrypted
  std::optional<std::uint64_t> currentSize_;
  std::string unsupported_;  // the last method an entry's data was refused for, named
};

}  // namespace l2bi
