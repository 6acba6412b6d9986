#include "web/archive_reading.h"

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/zip_headers.h"
#include "client/archive_clients.h"
#include "image/pe_headers.h"
#include "platform/sha256.h"
#include "report/plain_text.h"
#include "web/archive_parts.h"
#include "web/archived_client_record.h"
#include "web/guarded_step.h"
#include "web/page_file.h"
#include "web/page_text.h"
#include "web/warm_up_archive.h"

namespace l2bi {

// A library whose bytes went to the script as they unpacked: how many, and their SHA-256.
struct ScriptLibrary {
  std::uint64_t size = 0;
  std::string sha256;  // 64 lower-case hex digits; empty for bytes that were not the library's
};

struct WebArchiveReading {
  std::string place;
  std::vector<ScriptLibrary> libraries;  // by the number the script was given their bytes under
  std::vector<std::string> problems;
  std::vector<ArchivedClient> clients;
  std::vector<std::string> records;  // one for each client, as far as they were made
  StepProblem problem;               // a failure of the reading itself: its last problem
  std::int32_t kind = 1;             // l2bi_archive_kind
};

namespace {

std::string Text(const char* text) { return text == nullptr ? std::string() : std::string(text); }

std::string Shown(const std::string& text) { return ShownText(text, TextSource::kSystem); }

// The libraries' bytes handed to the script a piece at a time as they unpack, each hashed on
// the way: the module's memory, which never shrinks once grown, then holds no whole library,
// and no copy of one is made for its digest.
class ScriptLibrarySink final : public LibraryBytesSink {
 public:
  explicit ScriptLibrarySink(std::vector<ScriptLibrary>& libraries) : libraries_(libraries) {}

  std::uint32_t Begin(std::optional<std::uint64_t> statedSize) override {
    stated_ = statedSize ? static_cast<double>(*statedSize) : -1;
    libraries_.emplace_back();
    return static_cast<std::uint32_t>(libraries_.size() - 1);
  }

  void Take(const std::uint8_t* data, std::size_t size) override {
    ScriptLibrary& library = libraries_.back();
    library.size += size;
    hasher_.Update(data, size);
    // Pieces are what libarchive unpacks at once, far below 4 GiB.
    l2bi_take_archived_bytes(static_cast<std::uint32_t>(libraries_.size() - 1), stated_, data,
                             static_cast<std::uint32_t>(size));
  }

  void End(bool whole) override {
    // Finish also starts the next library's message afresh.
    Sha256Digest digest{};
    if (hasher_.Finish(&digest) && whole) {
      libraries_.back().sha256 = HexBytes(digest.data(), digest.size());
    }
  }

 private:
  std::vector<ScriptLibrary>& libraries_;
  Sha256 hasher_;
  double stated_ = -1;
};

// The bytes the script was given for the library of client `client` whose bytes the archive
// gave; null for any other.
const ScriptLibrary* LibraryOf(const WebArchiveReading* reading, std::uint32_t client,
                               std::int32_t library) {
  if (client >= reading->records.size()) return nullptr;
  const ArchivedClient& found = reading->clients[client];
  const ArchivedLibrary* chosen =
      library == 0 ? &found.engine : library == 1 && found.core ? &*found.core : nullptr;
  if (chosen == nullptr || !chosen->readError.empty() || !chosen->streamed) return nullptr;
  return &reading->libraries[*chosen->streamed];
}

}  // namespace
}  // namespace l2bi

std::uint32_t l2bi_max_archive_file_size() noexcept { return l2bi::kMaxArchiveFileSize; }

std::int32_t l2bi_warm_archive_reading() noexcept {
  l2bi::StepProblem problem;
  bool found = false;
  l2bi::RunGuarded("reading the module's own archive", problem,
                   [&] { found = l2bi::WarmArchiveReading(); });
  return found ? 1 : 0;
}

l2bi::WebArchiveReading* l2bi_read_archive(const char* path, std::int32_t state, std::uint32_t file,
                                           double size, const char* readError) noexcept {
  auto* reading = new (std::nothrow) l2bi::WebArchiveReading;
  if (reading == nullptr) return nullptr;
  l2bi::RunGuarded("reading the archive", reading->problem, [&] {
    const std::string archive = l2bi::Text(path);
    reading->place = l2bi::Shown(archive);
    if (state == 1 || (state == 0 && !(size <= l2bi::kMaxArchiveFileSize))) {
      reading->problems.push_back(l2bi::ArchiveTooLargePhrase(size, l2bi::kMaxArchiveFileSize));
      return;
    }
    if (state != 0 && state != 3) {
      reading->problems.push_back(l2bi::Shown(l2bi::UnreadablePhrase(l2bi::Text(readError))));
      return;
    }
    l2bi::PageFileSource whole(file, state == 0 && size > 0 ? static_cast<std::uint32_t>(size) : 0);
    l2bi::ArchivePartSource parts(size);
    // A zip's headers, fetched several at a time as libarchive comes to them.
    if (state == 3) parts.Plan(l2bi::ZipLocalHeaderOffsets(parts));
    l2bi::ByteSource& bytes = state == 3 ? static_cast<l2bi::ByteSource&>(parts) : whole;
    l2bi::ScriptLibrarySink sink(reading->libraries);
    l2bi::ArchiveContents contents =
        l2bi::ReadArchiveClients({&bytes}, l2bi::kMaxArchiveEntrySize, &sink);
    for (const std::string& problem : contents.problems) {
      reading->problems.push_back(l2bi::Shown(problem));
    }
    // Given on its own, as an archive named as a PATH is to the scanner.
    if (contents.clients.empty() && contents.problems.empty()) {
      reading->problems.push_back(l2bi::kNoClientInArchive);
    }
    reading->clients = std::move(contents.clients);
    for (const l2bi::ArchivedClient& client : reading->clients) {
      l2bi::ArchivedPlace place = l2bi::PlaceInArchive(archive, archive, client);
      l2bi::ArchivedClientRecord record;
      record.files = std::move(place.files);
      record.claimPath = std::move(place.claimPath);
      record.engineName = std::move(place.engineName);
      record.coreName = std::move(place.coreName);
      record.engineError = client.engine.readError;
      if (client.core) record.coreError = client.core->readError;
      record.fileCiphers = client.fileCiphers;
      record.problems = client.problems;
      reading->records.push_back(l2bi::ArchivedClientBytes(record));
    }
  });
  return reading;
}

const char* l2bi_archive_place(const l2bi::WebArchiveReading* reading) noexcept {
  return reading->place.c_str();
}

std::uint32_t l2bi_archive_problem_count(const l2bi::WebArchiveReading* reading) noexcept {
  return static_cast<std::uint32_t>(reading->problems.size()) + (reading->problem.empty() ? 0 : 1);
}

const char* l2bi_archive_problem(const l2bi::WebArchiveReading* reading, std::uint32_t i) noexcept {
  if (i < reading->problems.size()) return reading->problems[i].c_str();
  return i < l2bi_archive_problem_count(reading) ? reading->problem.text() : "";
}

std::uint32_t l2bi_archive_client_count(const l2bi::WebArchiveReading* reading) noexcept {
  return static_cast<std::uint32_t>(reading->records.size());
}

const std::uint8_t* l2bi_archive_client(const l2bi::WebArchiveReading* reading,
                                        std::uint32_t client) noexcept {
  return client < reading->records.size()
             ? reinterpret_cast<const std::uint8_t*>(reading->records[client].data())
             : nullptr;
}

std::uint32_t l2bi_archive_client_size(const l2bi::WebArchiveReading* reading,
                                       std::uint32_t client) noexcept {
  return client < reading->records.size() ? static_cast<std::uint32_t>(reading->records[client].size())
                                          : 0;
}

std::int32_t l2bi_archive_library_number(const l2bi::WebArchiveReading* reading,
                                         std::uint32_t client, std::int32_t library) noexcept {
  const l2bi::ScriptLibrary* found = l2bi::LibraryOf(reading, client, library);
  return found != nullptr ? static_cast<std::int32_t>(found - reading->libraries.data()) : -1;
}

std::int32_t l2bi_archive_library_size(const l2bi::WebArchiveReading* reading,
                                       std::uint32_t client, std::int32_t library) noexcept {
  const l2bi::ScriptLibrary* found = l2bi::LibraryOf(reading, client, library);
  // At most kMaxArchiveEntrySize, which fits.
  return found != nullptr ? static_cast<std::int32_t>(found->size) : -1;
}

const char* l2bi_archive_library_sha256(const l2bi::WebArchiveReading* reading,
                                        std::uint32_t client, std::int32_t library) noexcept {
  const l2bi::ScriptLibrary* found = l2bi::LibraryOf(reading, client, library);
  return found != nullptr ? found->sha256.c_str() : "";
}

l2bi::WebArchiveReading* l2bi_recognise_archive(const char* path, std::int32_t state,
                                                std::uint32_t file, double size,
                                                const char* /*readError*/) noexcept {
  auto* reading = new (std::nothrow) l2bi::WebArchiveReading;
  if (reading == nullptr) return nullptr;
  l2bi::RunGuarded("looking at the file given", reading->problem, [&] {
    reading->place = l2bi::Shown(l2bi::Text(path));
    // What cannot be read here is said when it is read as an archive.
    if (state != 3 && !(state == 0 && size <= l2bi::kMaxArchiveFileSize)) return;
    l2bi::PageFileSource whole(file, state == 0 && size > 0 ? static_cast<std::uint32_t>(size) : 0);
    l2bi::ArchivePartSource parts(size);
    l2bi::ByteSource& bytes = state == 3 ? static_cast<l2bi::ByteSource&>(parts) : whole;
    l2bi::ArchiveReader reader;
    switch (reader.Recognise({&bytes})) {
      case l2bi::ArchiveStatus::kNotAnArchive: {
        const l2bi::ByteSpan start = bytes.Read(0, 2);
        if (l2bi::StartsWithDosSignature(start.data, start.size)) {
          reading->kind = 2;
          return;
        }
        reading->kind = 0;
        reading->problems.push_back(
            l2bi::Shown("not an archive or library this program reads: " + reader.message()));
        return;
      }
      default:  // an archive, or what the reading as one says
        return;
    }
  });
  return reading;
}

std::int32_t l2bi_archive_kind(const l2bi::WebArchiveReading* reading) noexcept {
  return reading->kind;
}

void l2bi_free_archive_reading(l2bi::WebArchiveReading* reading) noexcept { delete reading; }
