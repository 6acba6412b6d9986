#include "archive/archive_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "archive/archive_signature.h"

#if !defined(_WIN32)
#include <locale.h>
#endif

namespace l2bi {
namespace {

// The most bytes asked of a ByteSource at once: a file source hands out less (a block).
constexpr std::uint32_t kVolumeReadSize = 64 * 1024;

// libarchive converts the names it reads to the character set of the calling thread's
// locale. A program that never calls setlocale runs in the C locale, whose set is ASCII:
// every other name would be lost (a 7z's names are UTF-16, a zip's often UTF-8). So the
// reader's calls run in a UTF-8 locale of their own, on the calling thread only. On Windows
// libarchive keeps names as UTF-16 and converts them to UTF-8 itself.
class Utf8Names {
 public:
#if defined(_WIN32)
  Utf8Names() = default;
  void Enter() {}
  void Leave() {}
#else
  Utf8Names() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {}
  ~Utf8Names() {
    if (utf8_ != static_cast<locale_t>(nullptr)) freelocale(utf8_);
  }
  void Enter() {
    if (utf8_ != static_cast<locale_t>(nullptr)) previous_ = uselocale(utf8_);
  }
  void Leave() {
    if (previous_ != static_cast<locale_t>(nullptr)) uselocale(previous_);
    previous_ = static_cast<locale_t>(nullptr);
  }

 private:
  locale_t utf8_;
  locale_t previous_ = static_cast<locale_t>(nullptr);
#endif
};

// Enters the UTF-8 locale for one call of the reader and leaves it however the call ends.
class InUtf8 {
 public:
  explicit InUtf8(Utf8Names& names) : names_(names) { names_.Enter(); }
  ~InUtf8() { names_.Leave(); }
  InUtf8(const InUtf8&) = delete;
  InUtf8& operator=(const InUtf8&) = delete;

 private:
  Utf8Names& names_;
};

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
  const ByteSpan span = volume.Read(offset, kVolumeReadSize);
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
  stream.position += skipped;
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
  stream.position = std::min(target, stream.size);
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
    entry.warning = "the entry's name cannot be read";
  }
  return entry;
}

// Whether this build's libarchive can undo a compressed stream of this kind (libarchive is
// built with zstd only where the scanner runs, not for the page).
bool CanUnpack(ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::kGzip: return archive_zlib_version() != nullptr;
    case ArchiveFormat::kBzip2: return archive_bzlib_version() != nullptr;
    case ArchiveFormat::kXz: return archive_liblzma_version() != nullptr;
    case ArchiveFormat::kZstd: return archive_libzstd_version() != nullptr;
    default: return true;
  }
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
}

ArchiveStatus ArchiveReader::Open(const std::vector<ByteSource*>& volumes) {
  Close();
  if (volumes.empty()) {
    message_ = "no volumes to read";
    return ArchiveStatus::kSourceFailed;
  }
  handle_ = std::make_unique<Handle>();
  InUtf8 utf8(handle_->names);
  archive* reading = archive_read_new();
  if (reading == nullptr) {
    message_ = "out of memory";
    return ArchiveStatus::kSourceFailed;
  }
  handle_->reading = reading;

  // Exactly the formats and filters this program reads, each with the library built in: a
  // filter that libarchive would run as an external program instead is left out.
  archive_read_support_format_zip(reading);
  archive_read_support_format_7zip(reading);
  archive_read_support_format_rar(reading);
  archive_read_support_format_rar5(reading);
  archive_read_support_format_tar(reading);
  archive_read_support_format_cab(reading);
  if (CanUnpack(ArchiveFormat::kGzip)) archive_read_support_filter_gzip(reading);
  if (CanUnpack(ArchiveFormat::kBzip2)) archive_read_support_filter_bzip2(reading);
  if (CanUnpack(ArchiveFormat::kXz)) archive_read_support_filter_xz(reading);
#if !defined(L2BI_ARCHIVE_WITHOUT_ZSTD)
  // (Where libarchive is built without zstd, not even named: its fallback would link in
  // the code that runs external programs.)
  if (CanUnpack(ArchiveFormat::kZstd)) archive_read_support_filter_zstd(reading);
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
  // libarchive picks the filters and the format as it opens, from the first bytes; the
  // first header is read here too, so that Open alone tells an archive it cannot read, and
  // kept for NextEntry.
  int result = archive_read_open1(reading);
  if (result == ARCHIVE_OK) result = archive_read_next_header(reading, &handle_->first);
  if (result == ARCHIVE_EOF) {  // an archive of no entries
    handle_->done = true;
    return ArchiveStatus::kOk;
  }
  if (result == ARCHIVE_WARN) {
    const char* text = archive_error_string(reading);
    handle_->firstWarning = text != nullptr ? text : "";
  } else if (result != ARCHIVE_OK) {
    handle_->done = true;
    if (archive_format(reading) != 0 || !handle_->sourceFailure.empty()) return Failure(result);
    return Unrecognised(result);
  }
  handle_->firstPending = true;
  return ArchiveStatus::kOk;
}

ArchiveStatus ArchiveReader::Unrecognised(int result) {
  const ArchiveStatus status = Failure(result);
  const std::vector<std::string> filters = filterNames();
  if (status == ArchiveStatus::kNotAnArchive && !filters.empty()) {
    message_ = filters.front() + "-compressed data that is not an archive this program reads";
    return status;
  }
  // The head, for its signature: the first bytes of the first volume.
  std::uint8_t head[kArchiveSignatureSize];
  std::size_t size = 0;
  ByteSource& first = *stream_->volumes.front();
  while (size < sizeof head) {
    const ByteSpan span = first.Read(size, static_cast<std::uint32_t>(sizeof head - size));
    if (span.size == 0) break;
    std::memcpy(head + size, span.data, span.size);
    size += span.size;
  }
  const std::optional<ArchiveFormat> format = ArchiveSignature(head, size);
  if (!format) {
    if (status == ArchiveStatus::kNotAnArchive) message_ = "not an archive this program reads";
    return status;
  }
  const std::string name = ArchiveFormatName(*format);
  if (!CanUnpack(*format)) {
    message_ = name + " compression cannot be read by this build";
    return ArchiveStatus::kUnsupported;
  }
  // The signature of a format read here, and yet no reader took it: too short or too broken
  // for its reader to recognise.
  message_ = "a " + name + " archive whose start is damaged or cut short (" + message_ + ")";
  return status == ArchiveStatus::kNotAnArchive ? ArchiveStatus::kDamaged : status;
}

ArchiveStatus ArchiveReader::NextEntry(ArchiveEntry* entry) {
  message_.clear();
  entryReadable_ = false;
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
    if (result != ARCHIVE_OK) return Failure(result);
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
  message_ = text != nullptr && text[0] != '\0' ? text : "the archive is damaged or cut short";
  if (result == ARCHIVE_FATAL && archive_errno(handle_->reading) == ENOMEM) {
    return ArchiveStatus::kSourceFailed;
  }
  // libarchive gives one error number for most of what goes wrong in an archive; its words
  // tell them apart.
  if (Contains(message_, "ncrypt") || Contains(message_, "assphrase")) {
    return ArchiveStatus::kEncrypted;
  }
  if (Contains(message_, "nsupported") || Contains(message_, "not supported")) {
    return ArchiveStatus::kUnsupported;
  }
  if (message_ == "Unrecognized archive format") return ArchiveStatus::kNotAnArchive;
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
