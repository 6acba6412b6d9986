// Reads archives through ArchiveReader and compares every file in them with the file that
// was archived, for each build of libarchive: Debian's, linked into a static program as the
// scanner links it; the one built here for Windows, run under Wine; and the one built for
// the page, run under Node.js. There is no test framework in the cross builds, hence a plain
// program: one line per archive, exit status 0 only when every archive read as expected.
//
//   archive_check FILES COUNT ARCHIVE...
//
// FILES is the folder the archives were made of and COUNT the number of files each holds. An
// ARCHIVE named "x.7z.001" is read with its further volumes; one written "unsupported:PATH"
// must be refused as something this build cannot read, naming what. Every file of an
// archive whose name has "encrypted" in it must be encrypted and never read.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/archive_volumes.h"
#include "memory/byte_source.h"

#if !defined(__EMSCRIPTEN__)
#include "platform/library_file.h"
#endif

namespace l2bi {
namespace {

// A whole file's bytes; none when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path) {
  std::vector<std::uint8_t> bytes;
#if defined(__EMSCRIPTEN__)
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::uint8_t buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(file);
#else
  LibraryFile file;
  std::string error;
  if (!file.Open(path, &error)) return std::nullopt;
  if (!file.ReadWhole([&](const std::uint8_t* data, std::size_t size) {
        bytes.insert(bytes.end(), data, data + size);
      })) {
    return std::nullopt;
  }
#endif
  return bytes;
}

// One volume, as the program that uses the reader would hand it over: the scanner's file
// reader where there is one, the bytes in memory on the page.
struct Volume {
#if defined(__EMSCRIPTEN__)
  std::vector<std::uint8_t> bytes;
  std::unique_ptr<BufferSource> source;
#else
  LibraryFile source;
#endif
};

bool OpenVolume(const std::string& path, Volume* volume) {
#if defined(__EMSCRIPTEN__)
  std::optional<std::vector<std::uint8_t>> bytes = ReadWholeFile(path);
  if (!bytes) return false;
  volume->bytes = std::move(*bytes);
  volume->source = std::make_unique<BufferSource>(volume->bytes.data(), volume->bytes.size());
  return true;
#else
  std::string error;
  return volume->source.Open(path, &error);
#endif
}

ByteSource* SourceOf(Volume& volume) {
#if defined(__EMSCRIPTEN__)
  return volume.source.get();
#else
  return &volume.source;
#endif
}

// Reads `path` (and its further volumes) and says what is wrong, or nothing.
std::string Check(const std::string& files, std::size_t count, std::string path, bool* unsupported) {
  const std::string kUnsupported = "unsupported:";
  *unsupported = path.compare(0, kUnsupported.size(), kUnsupported) == 0;
  if (*unsupported) path.erase(0, kUnsupported.size());
  const bool encrypted = path.find("encrypted") != std::string::npos;
  const bool pieces = path.size() > 4 && path.compare(path.size() - 4, 4, ".001") == 0;

  std::vector<std::unique_ptr<Volume>> volumes;
  std::vector<ByteSource*> sources;
  std::optional<std::string> name = path;
  while (name) {
    auto volume = std::make_unique<Volume>();
    if (!OpenVolume(*name, volume.get())) {
      if (volumes.empty()) return "cannot be opened";
      break;  // the set's last volume was the one before
    }
    sources.push_back(SourceOf(*volume));
    volumes.push_back(std::move(volume));
    name = pieces ? NextVolumeName(*name) : std::nullopt;
  }

  ArchiveReader reader;
  const ArchiveStatus opened = reader.Open(sources);
  if (*unsupported) {
    if (opened != ArchiveStatus::kUnsupported) return "was not refused as unsupported: " + reader.message();
    return reader.message().empty() ? "was refused without a word" : std::string();
  }
  if (opened != ArchiveStatus::kOk) return "cannot be opened: " + reader.message();
  std::size_t matched = 0;
  ArchiveEntry entry;
  std::vector<std::uint8_t> data;
  for (;;) {
    const ArchiveStatus next = reader.NextEntry(&entry);
    if (next == ArchiveStatus::kEnd) break;
    if (next != ArchiveStatus::kOk) return "an entry cannot be read: " + reader.message();
    if (entry.kind != ArchiveEntryKind::kFile) continue;
    const ArchiveStatus read = reader.ReadData(kMaxArchiveEntrySize, &data);
    if (encrypted) {
      if (!entry.encrypted || read != ArchiveStatus::kEncrypted) return entry.path + " is not read as encrypted";
      ++matched;
      continue;
    }
    if (read != ArchiveStatus::kOk) return entry.path + " cannot be read: " + reader.message();
    const std::optional<std::vector<std::uint8_t>> original = ReadWholeFile(files + "/" + entry.path);
    if (!original) return entry.path + " is not among the files archived";
    if (*original != data) return entry.path + " does not hold the bytes archived";
    ++matched;
  }
  if (matched != count) {
    return std::to_string(matched) + " files matched, not " + std::to_string(count);
  }
  return std::string();
}

}  // namespace
}  // namespace l2bi

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: archive_check FILES COUNT ARCHIVE...\n");
    return 2;
  }
  const std::string files = argv[1];
  const std::size_t count = std::strtoul(argv[2], nullptr, 10);
  bool all = true;
  for (int i = 3; i < argc; ++i) {
    bool unsupported = false;
    const std::string problem = l2bi::Check(files, count, argv[i], &unsupported);
    std::printf("%s %s%s%s\n", problem.empty() ? "ok  " : "FAIL", argv[i],
                problem.empty() ? "" : ": ", problem.c_str());
    all &= problem.empty();
  }
  return all ? 0 : 1;
}
