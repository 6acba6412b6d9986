// A library file from the input, laid out from memory and again from a file read from
// disk: the export lookup, the build path search, the debug record, the version strings and
// a scan of the input as both engine and core, with what must hold of each found thing
// checked, and the reads each reader asks of the laid-out image held to what the file's
// bytes pay for.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "client/client_scan.h"
#include "client/game_libraries.h"
#include "client/info_txt.h"
#include "image/debug_record.h"
#include "image/export_lookup.h"
#include "image/image_file.h"
#include "image/image_range.h"
#include "image/pattern_search.h"
#include "image/version_resource.h"
#include "memory/byte_source.h"
#include "platform/library_file.h"

namespace {

using l2bi::ClientFacts;
using l2bi::ImageFileView;

// The input as a file on disk, in a folder of this process's own.
class InputFile {
 public:
  InputFile() {
    char folder[] = "/tmp/fuzz_image_file.XXXXXX";
    if (::mkdtemp(folder) == nullptr) std::abort();
    folder_ = folder;
    path_ = folder_ + "/Engine.dll";
  }
  ~InputFile() {
    ::unlink(path_.c_str());
    ::rmdir(folder_.c_str());
  }

  const std::string& Write(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    if (std::fclose(file) != 0) std::abort();
    return path_;
  }

 private:
  std::string folder_;
  std::string path_;
};

// The view of a file of `size` bytes, which ends the run when a reader asks it for more
// spans than those bytes pay for. Each reader's work must follow the bytes the file holds,
// whatever its headers claim: a few thousand reads for the fixed parts (the headers, the
// export search's 32 probes of a name), and a few for every entry, section or span of the
// file's bytes, of which there are fewer than the file has bytes. A file whose claims cost
// more (a debug directory claiming millions of entries of zeros) is a finding at once,
// rather than a timeout after seconds.
class BudgetView final : public l2bi::MemoryView {
 public:
  BudgetView(const l2bi::MemoryView& inner, std::uint64_t size) : inner_(inner), budget_(4096 + 4 * size) {}

  l2bi::ByteSpan Readable(std::uint32_t address) const override {
    if (++reads_ > budget_) std::abort();
    return inner_.Readable(address);
  }

 private:
  const l2bi::MemoryView& inner_;
  const std::uint64_t budget_;
  mutable std::uint64_t reads_ = 0;
};

// True when the `length` bytes from `address` lie inside the view's image.
bool InsideImage(const ImageFileView& view, std::uint32_t address, std::uint64_t length) {
  const std::uint32_t offset = address - view.imageBase();  // wraps modulo 2^32
  return offset < view.sizeOfImage() && length <= view.sizeOfImage() - offset;
}

// Every span the view hands out from the image base on lies inside the image, and every
// byte of it can be read. The walk stops at the first gap and after a fixed number of spans.
void CheckSpans(const ImageFileView& view) {
  std::uint32_t address = view.imageBase();
  for (int step = 0; step < 64; ++step) {
    const l2bi::ByteSpan span = view.Readable(address);
    if (span.size == 0) return;
    if (span.data == nullptr || !InsideImage(view, address, span.size)) std::abort();
    // The first and last bytes touch the ends of the span (ASan checks them).
    volatile std::uint8_t edge = span.data[0];
    edge = span.data[span.size - 1];
    (void)edge;
    address += span.size;
    if (address == 0) return;
  }
}

void CheckExport(const ImageFileView& view, std::uint64_t size) {
  const BudgetView budget(view, size);
  const l2bi::ExportLookup lookup = l2bi::FindExport(budget, view.imageBase(), l2bi::kPrepareLoadExport);
  switch (lookup.status) {
    case l2bi::ExportStatus::kFound:
      if (!InsideImage(view, lookup.address, 1)) std::abort();
      break;
    case l2bi::ExportStatus::kForwarded:
      if (lookup.detail.find('.') == std::string::npos) std::abort();
      break;
    case l2bi::ExportStatus::kMalformed:
      if (lookup.detail.empty()) std::abort();
      break;
    case l2bi::ExportStatus::kNotFound:
      break;
  }
}

// The build path, when found, is a whole string inside the image, "\UnTemplate.h" and
// its zero byte at its end. Returns it for comparison with the scan's.
std::optional<std::string> CheckBuildPath(const ImageFileView& view, std::uint64_t size) {
  const BudgetView budget(view, size);
  l2bi::ImageRange range{0, 0};
  if (!l2bi::GetImageRange(budget, view.imageBase(), &range)) return std::nullopt;
  const std::optional<std::uint32_t> at = l2bi::FindSourcePathReference(budget, range);
  if (!at) return std::nullopt;
  const std::optional<std::string> path = l2bi::ReadCString(view, *at);
  if (!path) std::abort();
  constexpr std::size_t kTail = sizeof l2bi::kBuildPathPattern - 1;  // without the zero
  if (path->size() < kTail ||
      std::memcmp(path->data() + path->size() - kTail, l2bi::kBuildPathPattern, kTail) != 0) {
    std::abort();
  }
  if (!InsideImage(view, *at, path->size() + 1)) std::abort();
  return path;
}

// The debug record and the version strings, as the scan reads them, each within its budget.
void CheckLibraryReaders(const ImageFileView& view, std::uint64_t size) {
  const l2bi::PeHeaders headers = view.headers();
  const auto directory = [&headers](std::uint32_t index) {
    return headers.DataDirectoryEntry(index).value_or(l2bi::DataDirectory{});
  };
  const BudgetView debugBudget(view, size);
  const l2bi::DebugRecord debug =
      l2bi::ReadDebugRecord(debugBudget, view.extent(), directory(l2bi::kDebugDirectoryIndex));
  if (debug.pdbPath && debug.pdbPath->size() >= size) std::abort();
  const BudgetView versionBudget(view, size);
  l2bi::ReadVersionStrings(versionBudget, view.extent(), directory(l2bi::kResourceDirectoryIndex));
}

bool SameFacts(const ClientFacts& a, const ClientFacts& b) {
  const bool sameCore =
      a.core.has_value() == b.core.has_value() &&
      (!a.core || (a.core->inspected == b.core->inspected && a.core->buildPath == b.core->buildPath));
  return a.engine.protocolText == b.engine.protocolText &&
         a.engine.protocolVersion == b.engine.protocolVersion &&
         a.engine.buildTimestamp == b.engine.buildTimestamp && sameCore &&
         a.problems == b.problems;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static InputFile inputFile;

  std::optional<std::string> path;
  l2bi::ImageFileError error{};
  l2bi::BufferSource source(data, size);
  if (const std::optional<ImageFileView> view = ImageFileView::Parse(source, &error)) {
    CheckSpans(*view);
    CheckExport(*view, size);
    path = CheckBuildPath(*view, size);
    CheckLibraryReaders(*view, size);
  } else if (error.message.empty()) {
    std::abort();
  }

  // The input as both libraries of a client, from memory and from the file: the same facts.
  l2bi::BufferSource engineBytes(data, size);
  l2bi::BufferSource coreBytes(data, size);
  const l2bi::LibrarySource engineInMemory{"Engine.dll", &engineBytes, ""};
  const l2bi::LibrarySource coreInMemory{"Core.dll", &coreBytes, ""};
  const ClientFacts fromMemory = l2bi::ScanClient(engineInMemory, &coreInMemory);
  if (!fromMemory.core || fromMemory.core->buildPath != path) std::abort();
  if (fromMemory.core->buildPath && !fromMemory.core->inspected) std::abort();
  l2bi::InfoTxtBytes(fromMemory);

  // Read a block at a time from disk, as the scanner reads, with the same names.
  const std::string& file = inputFile.Write(data, size);
  static l2bi::LibraryFile engineFile;
  static l2bi::LibraryFile coreFile;
  std::string openError;
  if (!engineFile.Open(file, &openError) || !coreFile.Open(file, &openError)) std::abort();
  const l2bi::LibrarySource engineOnDisk{"Engine.dll", &engineFile, ""};
  const l2bi::LibrarySource coreOnDisk{"Core.dll", &coreFile, ""};
  const ClientFacts fromFile = l2bi::ScanClient(engineOnDisk, &coreOnDisk);
  if (!SameFacts(fromMemory, fromFile)) std::abort();
  return 0;
}
