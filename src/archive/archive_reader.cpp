#include "archive/archive_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/utf8_names.h"

namespace l2bi {
namespace {

// The bytes handed to libarchive at once: the first read after a seek or a skip, and the most
// that reads in a row grow to. libarchive 3.6.2's 7z reader goes wrong when the PPMd data it
// is given ends in the middle of a symbol: it reads on past the end of what it was given
// until its output buffer is full, and near the end of the archive that runs into the end of
// the file ("Truncated 7z file data" for an archive 7-Zip reads). Long runs of bytes make such
// an end rare; reads after a seek stay short, so that reading a zip's headers stays cheap.
// Where the format walks its entries a header at a time (zip, tar), a read after a seek or a
// skip is shorter still, kHeaderRead: where each read is a call into the browser (the page),
// a call costs about as much whatever its size up to a few KiB and a 64 KiB one half as much
// again, and a client's thousands of files are a header each; but after a move forward of
// less than kFirstRead (small files in a row, a system folder's), a read is kFirstRead again,
// which holds several of them. A read that follows the last is a run of data, from kFirstRead
// on.
constexpr std::uint32_t kFirstRead = 64 * 1024;
constexpr std::uint32_t kHeaderRead = 4 * 1024;
constexpr std::uint32_t kLongestRead = 4 * 1024 * 1024;

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

// The volumes as one run of bytes, one after another, and the position reached in it.
struct ArchiveReader::Stream {
  std::vector<ByteSource*> volumes;
  std::vector<std::uint64_t> starts;  // where each volume begins in the run
  std::uint64_t size = 0;
  std::uint64_t position = 0;
  std::string* failure = nullptr;  // the reader's: why a read of a volume failed
  // The first read's length after a seek or a skip (kHeaderRead once the format is known to
  // walk its headers), and the next read's: doubled by each read that follows the last.
  std::uint32_t firstRead = kFirstRead;
  std::uint32_t readSize = kFirstRead;
  // Where a run is put together when a volume hands out less at once.
  std::vector<std::uint8_t> run;

  // The position moved to `target` by a seek or a skip.
  void MoveTo(std::uint64_t target) {
    if (target == position) return;
    const bool shortStep = target > position && target - position < kFirstRead;
    readSize = shortStep ? kFirstRead : firstRead;
    position = target;
  }
};

struct ArchiveReader::Handle {
  archive* reading = nullptr;
  Utf8Names names;
  // The first entry, read by Open to learn the format, until NextEntry hands it out.
  bool firstPending = false;
  archive_entry* first = nullptr;
  std::string firstWarning;
  // No further entries: the archive ended, or a header could not be read.
  bool done = false;
  // This libarchive reads xar (it needs an XML parser, which only Linux's is built with).
  bool readsXar = false;
  // Why a volume could not be read; set by the callbacks.
  std::string sourceFailure;
  ~Handle() {
    if (reading != nullptr) archive_read_free(reading);
  }
};

namespace {

using Stream = ArchiveReader::Stream;

// libarchive's callbacks over the volumes. libarchive can also take each volume as an input
// of its own and move from one to the next itself, but 3.6.2 then writes the next volume's
// callback data over the state of a decompression filter whose stream ends before the last
// volume (client_switch_proxy is called on the filter, not on the input), and crashes as it
// closes. What it does with several inputs is to read them as one run of bytes: so do the
// callbacks, and libarchive sees one input.

la_ssize_t ReadStream(archive* reading, void* data, const void** buffer) {
  Stream& stream = *static_cast<Stream*>(data);
  if (stream.position >= stream.size) return 0;
  // The last volume that starts at or before the position (an empty volume starts where the
  // next does, and is passed over).
  std::size_t index = stream.volumes.size() - 1;
  while (stream.starts[index] > stream.position) --index;
  ByteSource& volume = *stream.volumes[index];
  const std::uint64_t offset = stream.position - stream.starts[index];
  const std::uint64_t left = volume.size() > offset ? volume.size() - offset : 0;
  const auto wanted = static_cast<std::uint32_t>(std::min<std::uint64_t>(stream.readSize, left));
  stream.readSize = std::min(std::max(stream.readSize * 2, kFirstRead), kLongestRead);
  ByteSpan span = volume.Read(offset, wanted);
  if (span.size != 0 && span.size < wanted) {
    // The volume hands out less at once (a file source, a block): the run is copied together.
    stream.run.resize(wanted);
    std::memcpy(stream.run.data(), span.data, span.size);
    const std::size_t rest =
        ReadFully(volume, offset + span.size, stream.run.data() + span.size, wanted - span.size);
    span = ByteSpan{stream.run.data(), static_cast<std::uint32_t>(span.size + rest)};
  }
  if (span.size == 0) {
    *stream.failure = volume.failure();
    if (stream.failure->empty()) *stream.failure = "a volume could not be read";
    archive_set_error(reading, -1, "%s", stream.failure->c_str());  // -1: no errno of its own
    return ARCHIVE_FATAL;
  }
  stream.position += span.size;
  *buffer = span.data;
  return static_cast<la_ssize_t>(span.size);
}

la_int64_t SkipStream(archive*, void* data, la_int64_t request) {
  Stream& stream = *static_cast<Stream*>(data);
  const std::uint64_t left = stream.position < stream.size ? stream.size - stream.position : 0;
  const std::uint64_t skipped =
      request <= 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(request), left);
  stream.MoveTo(stream.position + skipped);
  return static_cast<la_int64_t>(skipped);
}

la_int64_t SeekStream(archive*, void* data, la_int64_t offset, int whence) {
  Stream& stream = *static_cast<Stream*>(data);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = stream.position;
  if (whence == SEEK_END) base = stream.size;
  // Positions stay within 0 .. size: libarchive asks no further, and reads there find the end.
  std::uint64_t target = base;
  if (offset < 0) {
    const std::uint64_t back = 0 - static_cast<std::uint64_t>(offset);
    if (back > base) return ARCHIVE_FATAL;
    target = base - back;
  } else {
    target = base + std::min<std::uint64_t>(static_cast<std::uint64_t>(offset), stream.size);
  }
  stream.MoveTo(std::min(target, stream.size));
  return static_cast<la_int64_t>(stream.position);
}

ArchiveEntryKind KindOf(archive_entry* entry) {
  if (archive_entry_hardlink(entry) != nullptr) return ArchiveEntryKind::kHardLink;
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG: return ArchiveEntryKind::kFile;
    case AE_IFDIR: return ArchiveEntryKind::kFolder;
    case AE_IFLNK: return ArchiveEntryKind::kSymbolicLink;
    default: return ArchiveEntryKind::kOther;
  }
}

#if defined(_WIN32)
// UTF-16 (Windows' wchar_t) as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8FromUtf16(const wchar_t* text) {
  std::string out;
  const auto put = [&out](std::uint32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  };
  for (const wchar_t* at = text; *at != 0; ++at) {
    const std::uint32_t unit = static_cast<std::uint16_t>(*at);
    if (unit >= 0xD800 && unit < 0xDC00) {
      const std::uint32_t low = static_cast<std::uint16_t>(at[1]);
      if (low >= 0xDC00 && low < 0xE000) {
        put(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++at;
        continue;
      }
      put(0xFFFD);
    } else if (unit >= 0xDC00 && unit < 0xE000) {
      put(0xFFFD);
    } else {
      put(unit);
    }
  }
  return out;
}
#endif

enum class NameField { kPath, kHardLinkTarget, kSymbolicLinkTarget };

// A name as UTF-8 where libarchive knows its character set, else as the bytes stored; false
// when libarchive has neither. On Windows libarchive 3.6.2 keeps a name whose character set
// it knows as UTF-16, and makes its UTF-8 form only from the code-page form, which cannot
// hold every name: there the name comes from its UTF-16 form.
bool NameOf(archive_entry* header, NameField field, std::string* name, bool* isUtf8) {
#if defined(_WIN32)
  const wchar_t* wide = field == NameField::kPath           ? archive_entry_pathname_w(header)
                        : field == NameField::kHardLinkTarget ? archive_entry_hardlink_w(header)
                                                              : archive_entry_symlink_w(header);
  if (wide != nullptr) {
    *name = Utf8FromUtf16(wide);
    *isUtf8 = true;
    return true;
  }
#endif
  const char* utf8 = field == NameField::kPath           ? archive_entry_pathname_utf8(header)
                     : field == NameField::kHardLinkTarget ? archive_entry_hardlink_utf8(header)
                                                           : archive_entry_symlink_utf8(header);
  if (utf8 != nullptr) {
    *name = utf8;
    *isUtf8 = true;
    return true;
  }
  const char* stored = field == NameField::kPath           ? archive_entry_pathname(header)
                       : field == NameField::kHardLinkTarget ? archive_entry_hardlink(header)
                                                             : archive_entry_symlink(header);
  if (stored != nullptr) {
    *name = stored;
    *isUtf8 = false;
    return true;
  }
  return false;
}

ArchiveEntry Describe(archive_entry* header, const std::string& warning) {
  ArchiveEntry entry;
  entry.pathUnreadable = !NameOf(header, NameField::kPath, &entry.path, &entry.pathIsUtf8);
  entry.kind = KindOf(header);
  if (archive_entry_size_is_set(header) && archive_entry_size(header) >= 0) {
    entry.size = static_cast<std::uint64_t>(archive_entry_size(header));
  }
  entry.encrypted = archive_entry_is_encrypted(header) != 0;
  bool linkIsUtf8 = false;
  if (entry.kind == ArchiveEntryKind::kHardLink) {
    NameOf(header, NameField::kHardLinkTarget, &entry.linkTarget, &linkIsUtf8);
  } else if (entry.kind == ArchiveEntryKind::kSymbolicLink) {
    NameOf(header, NameField::kSymbolicLinkTarget, &entry.linkTarget, &linkIsUtf8);
  }
  entry.warning = warning;
  if (entry.pathUnreadable && entry.warning.empty()) {
    entry.warning = kEntryNameUnreadable;
  }
  return entry;
}

// A compressed stream that libarchive recognises but would unpack only by running another
// program (or with a library this build lacks): recognised here by the magic its reader
// bids on, so that it is named rather than taken for unknown bytes. libarchive's read of
// such a stream starts the program as the stream is opened, so these filters are never
// enabled: this program runs no other program on the bytes it is given.
struct OutsideFilter {
  const char* name;
  const char* magic;
  std::size_t size;
  bool builtIn;  // this build's libarchive unpacks it itself (then it is enabled, not named)
};

bool HasLz4() {
#if defined(L2BI_ARCHIVE_WITHOUT_LZ4)
  return false;
#else
  return archive_liblz4_version() != nullptr;
#endif
}
bool HasZstd() {
#if defined(L2BI_ARCHIVE_WITHOUT_ZSTD)
  return false;
#else
  return archive_libzstd_version() != nullptr;
#endif
}

std::optional<std::string> OutsideFilterOf(const std::uint8_t* head, std::size_t size) {
  const OutsideFilter filters[] = {
      {"lzop", "\x89LZO\x00\r\n\x1A\n", 9, false},  // LZOP_HEADER_MAGIC
      {"lrzip", "LRZI", 4, false},
      {"grzip", "GRZipII\x00\x02\x04:)", 12, false},
      {"lz4", "\x04\x22\x4D\x18", 4, HasLz4()},     // frame magic 0x184D2204
      {"lz4", "\x02\x21\x4C\x18", 4, HasLz4()},     // legacy frame magic 0x184C2102
      {"zstd", "\x28\xB5\x2F\xFD", 4, HasZstd()},  // frame magic 0xFD2FB528
  };
  for (const OutsideFilter& filter : filters) {
    if (!filter.builtIn && size >= filter.size &&
        std::memcmp(head, filter.magic, filter.size) == 0) {
      return std::string(filter.name);
    }
  }
  // A skippable frame, 0x184D2A50 to 0x184D2A5F, which zstd and lz4 streams may both start
  // with (pzstd writes one first): libarchive's readers of both bid on it.
  const bool skippable = size >= 4 && (head[0] & 0xF0) == 0x50 && head[1] == 0x2A &&
                         head[2] == 0x4D && head[3] == 0x18;
  if (skippable && !HasZstd() && !HasLz4()) return std::string("zstd or lz4");
  return std::nullopt;
}

// "it begins 25 50 44 46 2D 31 2E 34 ("%PDF-1.4")": a file's first bytes as hex, and as
// text where they are printable ASCII ('.' for any other byte, so that nothing in the
// sentence steers a terminal or reorders text).
std::string FirstBytesWords(const std::uint8_t* head, std::size_t size) {
  static const char kHex[] = "0123456789ABCDEF";
  const std::size_t shown = std::min<std::size_t>(size, 8);
  std::string hex;
  std::string text;
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) hex += ' ';
    hex += kHex[head[i] >> 4];
    hex += kHex[head[i] & 0x0F];
    text += head[i] >= 0x20 && head[i] < 0x7F ? static_cast<char>(head[i]) : '.';
  }
  return "it begins " + hex + (size > shown ? " …" : "") + " (\"" + text + "\")";
}

// 7-Zip's method ids, as its DOC/Methods.txt lists them, for the methods libarchive 3.6.2
// does not unpack in a 7z; libarchive names them only by their number.
const char* SevenZipMethodName(unsigned long id) {
  switch (id) {
    case 0x03: return "Delta";
    case 0x05: case 0x03030205: return "PPC";
    case 0x06: case 0x03030401: return "IA64";
    case 0x07: case 0x03030501: return "ARM";
    case 0x08: case 0x03030701: return "ARMT";
    case 0x09: case 0x03030805: return "SPARC";
    case 0x0A: return "ARM64";
    case 0x0303011B: return "BCJ2";
    case 0x040109: return "Deflate64";
    case 0x04F71101: return "Zstandard";
    case 0x04F71102: return "Brotli";
    case 0x04F71104: return "LZ4";
    case 0x04F71105: return "LZ5";
    case 0x04F71106: return "Lizard";
    case 0x06F10701: return "7zAES";
    default: return nullptr;
  }
}

// libarchive's 7z reader names a method it does not unpack only by its number ("Unknown codec
// ID: 40109", "Unsupported filter 3030103 for 30401"): the same sentence with the method's
// name, or `message` unchanged.
std::string NamedSevenZipMethods(const std::string& message) {
  static const char* const kPrefixes[] = {"Unknown codec ID: ", "Unexpected codec ID: "};
  for (const char* prefix : kPrefixes) {
    if (message.rfind(prefix, 0) != 0) continue;
    const std::string digits = message.substr(std::strlen(prefix));
    char* end = nullptr;
    const unsigned long id = std::strtoul(digits.c_str(), &end, 16);
    if (end == digits.c_str()) return message;
    const char* name = SevenZipMethodName(id);
    return std::string("the 7z method ") + (name != nullptr ? name : "numbered " + digits) +
           " is not one libarchive unpacks";
  }
  return message;
}

}  // namespace

ArchiveReader::ArchiveReader() = default;

ArchiveReader::~ArchiveReader() = default;

void ArchiveReader::Close() {
  handle_.reset();
  stream_.reset();
  message_.clear();
  unpacked_ = 0;
  entryReadable_ = false;
  currentEncrypted_ = false;
  currentSize_.reset();
  unsupported_.clear();
}

ArchiveStatus ArchiveReader::Start(const std::vector<ByteSource*>& volumes) {
  Close();
  if (volumes.empty()) {
    message_ = "no volumes to read";
    return ArchiveStatus::kSourceFailed;
  }
  handle_ = std::make_unique<Handle>();
  archive* reading = archive_read_new();
  if (reading == nullptr) {
    message_ = "out of memory";
    return ArchiveStatus::kSourceFailed;
  }
  handle_->reading = reading;

  // Every format libarchive reads, as bsdtar reads them, but mtree (it names files on disk,
  // refused by name) and raw (any bytes at all). A format this libarchive was built without
  // (xar, without an XML parser) declines here. "empty" is a compressed stream of nothing,
  // an archive of no entries as bsdtar lists it; a file of no bytes at all is said to be
  // empty before libarchive is asked.
  archive_read_support_format_7zip(reading);
  archive_read_support_format_empty(reading);
  archive_read_support_format_ar(reading);
  archive_read_support_format_cab(reading);
  archive_read_support_format_cpio(reading);
  archive_read_support_format_iso9660(reading);
  archive_read_support_format_lha(reading);
  archive_read_support_format_rar(reading);
  archive_read_support_format_rar5(reading);
  archive_read_support_format_tar(reading);
  archive_read_support_format_warc(reading);
  handle_->readsXar = archive_read_support_format_xar(reading) == ARCHIVE_OK;
  archive_read_support_format_zip(reading);
  // Every filter libarchive undoes itself. One it would hand to an external program (lzop,
  // lrzip and grzip always; gzip, bzip2, xz, lz4 or zstd when built without their library) is
  // left out, and named when met (OutsideFilterOf).
  archive_read_support_filter_compress(reading);
  archive_read_support_filter_rpm(reading);
  archive_read_support_filter_uu(reading);
  if (archive_zlib_version() != nullptr) archive_read_support_filter_gzip(reading);
  if (archive_bzlib_version() != nullptr) archive_read_support_filter_bzip2(reading);
  if (archive_liblzma_version() != nullptr) {
    archive_read_support_filter_xz(reading);
    archive_read_support_filter_lzma(reading);
    archive_read_support_filter_lzip(reading);
  }
  // (Where libarchive is built without lz4 or zstd, not even named: its fallback would link
  // in the code that runs external programs, which the page cannot link.)
#if !defined(L2BI_ARCHIVE_WITHOUT_LZ4)
  if (HasLz4()) archive_read_support_filter_lz4(reading);
#endif
#if !defined(L2BI_ARCHIVE_WITHOUT_ZSTD)
  if (HasZstd()) archive_read_support_filter_zstd(reading);
#endif

  stream_ = std::make_unique<Stream>();
  stream_->failure = &handle_->sourceFailure;
  for (ByteSource* source : volumes) {
    stream_->volumes.push_back(source);
    stream_->starts.push_back(stream_->size);
    stream_->size += source->size();  // each below 2^63: ByteSource sizes are file sizes
  }
  archive_read_set_callback_data(reading, stream_.get());
  archive_read_set_read_callback(reading, ReadStream);
  archive_read_set_skip_callback(reading, SkipStream);
  archive_read_set_seek_callback(reading, SeekStream);
  if (stream_->size == 0) {
    handle_->done = true;
    message_ = "an empty file";
    return ArchiveStatus::kNotAnArchive;
  }
  // libarchive picks the filters and the format as it opens, from the bytes.
  if (archive_read_open1(reading) != ARCHIVE_OK) {
    handle_->done = true;
    return Unrecognised();
  }
  return ArchiveStatus::kOk;
}

ArchiveStatus ArchiveReader::Recognise(const std::vector<ByteSource*>& volumes) {
  const ArchiveStatus status = Start(volumes);
  const std::string message = message_;
  Close();
  message_ = message;
  return status;
}

ArchiveStatus ArchiveReader::Open(const std::vector<ByteSource*>& volumes) {
  const ArchiveStatus started = Start(volumes);
  if (started != ArchiveStatus::kOk) return started;
  InUtf8 utf8(handle_->names);
  // The first header is read here too, so that Open alone tells an archive it cannot read,
  // and kept for NextEntry.
  const int result = archive_read_next_header(handle_->reading, &handle_->first);
  const int base = archive_format(handle_->reading) & ARCHIVE_FORMAT_BASE_MASK;
  if (base == ARCHIVE_FORMAT_ZIP || base == ARCHIVE_FORMAT_TAR) stream_->firstRead = kHeaderRead;
  if (result == ARCHIVE_EOF) {  // an archive of no entries
    handle_->done = true;
    return ArchiveStatus::kOk;
  }
  if (result == ARCHIVE_WARN) {
    const char* text = archive_error_string(handle_->reading);
    handle_->firstWarning = text != nullptr ? text : "";
  } else if (result != ARCHIVE_OK) {
    handle_->done = true;
    // The format said its list of entries is encrypted before giving any of them.
    if (handle_->sourceFailure.empty() &&
        archive_read_has_encrypted_entries(handle_->reading) > 0) {
      message_ = "its list of entries is encrypted";
      return ArchiveStatus::kEncrypted;
    }
    return Failure(result);
  }
  handle_->firstPending = true;
  return ArchiveStatus::kOk;
}

ArchiveStatus ArchiveReader::Unrecognised() {
  if (!handle_->sourceFailure.empty()) {
    message_ = handle_->sourceFailure;
    return ArchiveStatus::kSourceFailed;
  }
  if (archive_errno(handle_->reading) == ENOMEM) {
    message_ = "out of memory";
    return ArchiveStatus::kSourceFailed;
  }
  // A filter that took the bytes and then failed on them (a compressed stream cut short)
  // leaves its own error; no format taking them leaves ARCHIVE_ERRNO_FILE_FORMAT, which is
  // EILSEQ on every system this builds for (none has BSD's EFTYPE).
  const int error = archive_errno(handle_->reading);
  if (error != 0 && error != EILSEQ) {
    const char* text = archive_error_string(handle_->reading);
    message_ = text != nullptr && text[0] != '\0' ? text : "compressed data cut short";
    return ArchiveStatus::kDamaged;
  }
  // A stream libarchive undid, holding none of the formats: compressed data, not an archive.
  const std::vector<std::string> filters = filterNames();
  if (!filters.empty()) {
    message_ = filters.front() + "-compressed data that holds no archive";
    return ArchiveStatus::kNotAnArchive;
  }
  // The head of the first volume, for what it looks like.
  std::uint8_t head[16];
  ByteSource& first = *stream_->volumes.front();
  const std::size_t size = ReadFully(first, 0, head, sizeof head);
  if (size < sizeof head && !first.failure().empty()) {
    message_ = first.failure();
    return ArchiveStatus::kSourceFailed;
  }
  if (const std::optional<std::string> filter = OutsideFilterOf(head, size)) {
    message_ = *filter + "-compressed data, which libarchive unpacks here only by running the " +
               *filter + " program; this program runs no other program";
    return ArchiveStatus::kUnsupported;
  }
  if (!handle_->readsXar && size >= 4 && std::memcmp(head, "xar!", 4) == 0) {
    message_ = "a xar archive, which this build's libarchive (built without an XML parser) "
               "does not read";
    return ArchiveStatus::kUnsupported;
  }
  // mtree, refused by name: a list of files on disk by their paths, which its reader opens.
  // Its mark is asked for, not libarchive's bid, which takes almost any line of text for one.
  static const char kMtree[] = "#mtree";
  if (size >= sizeof kMtree - 1 && std::memcmp(head, kMtree, sizeof kMtree - 1) == 0) {
    message_ = "an mtree file, a list of files on disk by their paths, which this program does "
               "not follow";
    return ArchiveStatus::kUnsupported;
  }
  message_ = FirstBytesWords(head, size);
  return ArchiveStatus::kNotAnArchive;
}

ArchiveStatus ArchiveReader::NextEntry(ArchiveEntry* entry) {
  message_.clear();
  entryReadable_ = false;
  const bool passedEncrypted = currentEncrypted_;
  currentEncrypted_ = false;
  if (!handle_ || handle_->done) return ArchiveStatus::kEnd;
  InUtf8 utf8(handle_->names);
  archive_entry* header = nullptr;
  std::string warning;
  if (handle_->firstPending) {
    handle_->firstPending = false;
    header = handle_->first;
    warning = handle_->firstWarning;
  } else {
    const int result = archive_read_next_header(handle_->reading, &header);
    if (result == ARCHIVE_EOF) {
      handle_->done = true;
      return ArchiveStatus::kEnd;
    }
    if (result != ARCHIVE_OK && result != ARCHIVE_WARN) {
      handle_->done = true;  // libarchive goes no further after a header it cannot read
      // Passing over an encrypted entry's data fails in some formats (7z's reader decodes
      // what it skips): the entries after it are unread, not encrypted themselves.
      if (handle_->sourceFailure.empty() && passedEncrypted) {
        message_ = "the entries after an encrypted one could not be read";
        return ArchiveStatus::kEncrypted;
      }
      return Failure(result);
    }
    if (result == ARCHIVE_WARN) {
      const char* text = archive_error_string(handle_->reading);
      warning = text != nullptr ? text : "";
    }
  }
  *entry = Describe(header, warning);
  entryReadable_ = true;
  currentEncrypted_ = entry->encrypted;
  currentSize_ = entry->size;
  return ArchiveStatus::kOk;
}

template <typename Bytes>
ArchiveStatus ArchiveReader::ReadData(std::uint64_t limit, Bytes* data) {
  message_.clear();
  const ArchiveStatus ready = StartData();
  if (ready != ArchiveStatus::kOk) return ready;
  if (currentSize_ && *currentSize_ > limit) {
    message_ = "the entry unpacks to " + std::to_string(*currentSize_) +
               " bytes, more than the " + std::to_string(limit) + " read here";
    return ArchiveStatus::kTooLarge;
  }
  data->clear();
  if (currentSize_) data->reserve(static_cast<std::size_t>(*currentSize_));  // at most `limit`
  const ArchiveStatus status = ReadInto(limit, data);
  if (status == ArchiveStatus::kTooLarge) {
    message_ = "the entry unpacks to more than the " + std::to_string(limit) + " bytes read here";
  }
  return status;
}

namespace {

// An entry's data as ReadInto gathers it, handed to a sink instead of held: only its count is
// kept, and the zeros of a hole are given from one block.
class SinkBytes {
 public:
  explicit SinkBytes(EntryDataSink* sink) : sink_(sink) {}
  std::size_t size() const { return count_; }
  const std::uint8_t* end() const { return nullptr; }
  // Called by ReadData before any data: there is nothing to let go of or to make room for.
  void clear() {}
  void reserve(std::size_t /*size*/) {}
  // Only ever grows here: ReadInto refuses data that comes out of order first.
  void resize(std::size_t size, std::uint8_t /*zero*/) {
    static const std::uint8_t kZeros[64 * 1024] = {};
    while (count_ < size) {
      const std::size_t piece = std::min(size - count_, sizeof kZeros);
      sink_->Take(kZeros, piece);
      count_ += piece;
    }
  }
  void insert(const std::uint8_t* /*end*/, const std::uint8_t* first, const std::uint8_t* last) {
    if (first == last) return;
    sink_->Take(first, static_cast<std::size_t>(last - first));
    count_ += static_cast<std::size_t>(last - first);
  }

 private:
  EntryDataSink* sink_;
  std::size_t count_ = 0;
};

}  // namespace

ArchiveStatus ArchiveReader::StreamData(std::uint64_t limit, EntryDataSink* sink) {
  SinkBytes bytes(sink);
  return ReadData(limit, &bytes);
}

ArchiveStatus ArchiveReader::ReadHead(std::uint32_t count, std::vector<std::uint8_t>* head) {
  message_.clear();
  const ArchiveStatus ready = StartData();
  if (ready != ArchiveStatus::kOk) return ready;
  head->clear();
  const ArchiveStatus status = ReadInto(count, head);
  if (status == ArchiveStatus::kTooLarge) {
    head->resize(count);
    return ArchiveStatus::kOk;
  }
  return status;
}

ArchiveStatus ArchiveReader::StartData() {
  if (!handle_ || !entryReadable_) {
    message_ = "no entry whose data is still to be read";
    return ArchiveStatus::kEnd;
  }
  entryReadable_ = false;
  if (currentEncrypted_) {
    message_ = "the entry is encrypted";
    return ArchiveStatus::kEncrypted;
  }
  return ArchiveStatus::kOk;
}

template <typename Bytes>
ArchiveStatus ArchiveReader::ReadInto(std::uint64_t most, Bytes* out) {
  InUtf8 utf8(handle_->names);
  for (;;) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int result = archive_read_data_block(handle_->reading, &block, &size, &offset);
    if (result == ARCHIVE_EOF) return ArchiveStatus::kOk;
    // A warning here is a check the data failed ("ZIP bad CRC", a wrong size): the bytes
    // are not the entry's.
    if (result != ARCHIVE_OK) {
      const ArchiveStatus status = Failure(result);
      // After a method it does not unpack, libarchive's 7z reader says only "Decompression
      // internal error" for the next entries packed with it.
      if (status == ArchiveStatus::kUnsupported) unsupported_ = message_;
      if (status == ArchiveStatus::kDamaged && !unsupported_.empty() &&
          message_ == "Decompression internal error") {
        message_ = unsupported_;
        return ArchiveStatus::kUnsupported;
      }
      return status;
    }
    unpacked_ += size;
    // A block may start past the data so far: the hole of a sparse file, which reads as zeros.
    if (offset < 0 || static_cast<std::uint64_t>(offset) < out->size()) {
      message_ = "the entry's data comes out of order";
      return ArchiveStatus::kDamaged;
    }
    const std::uint64_t start = static_cast<std::uint64_t>(offset);
    if (start > most || size > most - start) {
      // Keep what fits: a head read wants exactly that.
      if (start < most) {
        out->resize(static_cast<std::size_t>(start), 0);
        const std::size_t fits = static_cast<std::size_t>(most - start);
        const auto* bytes = static_cast<const std::uint8_t*>(block);
        out->insert(out->end(), bytes, bytes + fits);
      }
      return ArchiveStatus::kTooLarge;
    }
    out->resize(static_cast<std::size_t>(start), 0);
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    out->insert(out->end(), bytes, bytes + size);
  }
}

ArchiveStatus ArchiveReader::Failure(int result) {
  if (!handle_->sourceFailure.empty()) {
    message_ = handle_->sourceFailure;
    return ArchiveStatus::kSourceFailed;
  }
  const char* text = archive_error_string(handle_->reading);
  message_ = text != nullptr && text[0] != '\0' ? text
                                               : "its bytes end early or contradict themselves";
  if (result == ARCHIVE_FATAL && archive_errno(handle_->reading) == ENOMEM) {
    return ArchiveStatus::kSourceFailed;
  }
  // libarchive gives one error number for most of what goes wrong in an archive, whether
  // its bytes are wrong or they ask for what this libarchive does not do; only its words
  // tell those apart.
  if (Contains(message_, "nsupported") || Contains(message_, "not supported") ||
      Contains(message_, "codec ID")) {
    message_ = NamedSevenZipMethods(message_);
    return ArchiveStatus::kUnsupported;
  }
  // What libarchive 3.6.2 cannot read it calls damaged in the same words as what is: PPMd
  // after BCJ in a 7z (7-Zip puts BCJ before PPMd for programs and libraries itself), and a
  // zip with bytes in front of it whose offsets say where they were before (`zip -A` moves
  // them). Both are said, so that neither is said to be what it is not.
  const int format = archive_format(handle_->reading);
  if (format == ARCHIVE_FORMAT_7ZIP && message_ == "Damaged 7-Zip archive") {
    message_ += ", or one packed with PPMd after BCJ, which this libarchive cannot unpack";
  }
  if ((format & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP &&
      message_ == "Damaged Zip archive") {
    message_ += ", or one with bytes in front of it whose offsets were not adjusted (`zip -A` "
                "adjusts them)";
  }
  return ArchiveStatus::kDamaged;
}

std::string ArchiveReader::formatName() const {
  if (!handle_ || archive_format(handle_->reading) == 0) return std::string();
  const char* name = archive_format_name(handle_->reading);
  return name != nullptr ? name : std::string();
}

std::vector<std::string> ArchiveReader::filterNames() const {
  std::vector<std::string> names;
  if (!handle_) return names;
  // Filter 0 is the one nearest the format; the last is the volumes' bytes themselves.
  const int count = archive_filter_count(handle_->reading);
  for (int index = count - 1; index-- > 0;) {
    const char* name = archive_filter_name(handle_->reading, index);
    if (name != nullptr && std::strcmp(name, "none") != 0) names.push_back(name);
  }
  return names;
}

template ArchiveStatus ArchiveReader::ReadData(std::uint64_t, std::vector<std::uint8_t>*);
template ArchiveStatus ArchiveReader::ReadData(std::uint64_t, FilledBytes*);

}  // namespace l2bi
