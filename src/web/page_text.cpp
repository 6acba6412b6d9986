#include "web/page_text.h"

#include "report/plain_text.h"

namespace l2bi {
namespace {

constexpr char kEllipsis[] = "\xE2\x80\xA6";  // "…"

std::string Shown(const std::string& text) { return ShownText(text, TextSource::kSystem); }

std::string Counted(std::size_t count, const char* one, const char* many) {
  return GroupedNumber(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string NoClientSentence(std::size_t files) {
  return "No Engine.dll among the " + Counted(files, "file", "files") +
         " given: drop the client's Engine.dll and Core.dll, or its system folder.";
}

std::string ReadingSentence(std::size_t client, std::size_t clients, const std::string& engine,
                            const std::optional<std::string>& core) {
  const std::string files = Shown(engine) + (core ? " and " + Shown(*core) : std::string());
  if (clients <= 1) return "Reading " + files + kEllipsis;
  return "Reading client " + GroupedNumber(client + 1) + " of " + GroupedNumber(clients) + ": " +
         files + kEllipsis;
}

std::string ArchiveReadingSentence(const std::string& archive) {
  return "Reading the archive " + Shown(archive) + kEllipsis;
}

std::string ReadCountSentence(std::size_t read, std::optional<std::size_t> clients) {
  if (!clients) return Counted(read, "client", "clients") + " read" + kEllipsis;
  return GroupedNumber(read) + " of " + Counted(*clients, "client", "clients") + " read" + kEllipsis;
}

namespace {

// A size in bytes for a person: "812 bytes", "15.8 MB", "3.0 GB".
std::string DecimalSize(double bytes) {
  if (!(bytes >= 0)) bytes = 0;
  if (bytes < 1e6) return GroupedNumber(static_cast<std::uint64_t>(bytes)) + " bytes";
  const bool giga = bytes >= 1e9;
  const auto tenths = static_cast<std::uint64_t>(bytes / (giga ? 1e8 : 1e5) + 0.5);
  return GroupedNumber(tenths / 10) + "." + std::to_string(tenths % 10) + (giga ? " GB" : " MB");
}

}  // namespace

std::string ArchiveProgressSentence(const std::string& archive, double read, double size) {
  return "Reading the archive " + Shown(archive) + ": " + DecimalSize(read) + " of " +
         DecimalSize(size) + kEllipsis;
}

std::string LinesCopiedSentence(std::size_t lines) {
  return Counted(lines, "JSON line", "JSON lines") + " copied.";
}

std::string TooLargePhrase(double size, std::uint32_t limit) {
  // The browser gives a file's size as a number of up to 53 bits.
  const std::uint64_t bytes = size < 0 ? 0 : static_cast<std::uint64_t>(size);
  return "is " + GroupedNumber(bytes) + " bytes, more than the " + std::to_string(limit >> 20) +
         " MiB any client library takes, so it was not read";
}

std::string UnreadablePhrase(const std::string& browserReason) {
  return "could not be read: " + browserReason;
}

std::string ArchiveTooLargePhrase(double size, std::uint32_t limit) {
  const std::uint64_t bytes = size < 0 ? 0 : static_cast<std::uint64_t>(size);
  return "is " + GroupedNumber(bytes) + " bytes, more than the " + GroupedNumber(limit >> 20) +
         " MiB this page reads of a file at once: l2buildinfo-scan reads it";
}

std::string CatalogueTooLarge(const std::string& name, std::size_t limit) {
  return name + ": is larger than " + std::to_string(limit) + " bytes";
}

std::string CatalogueUnreadable(const std::string& name, const std::string& browserReason) {
  return name + ": cannot be read: " + browserReason;
}

std::string CatalogueInForce(std::size_t builtIn,
                             const std::vector<std::pair<std::string, std::size_t>>& files) {
  std::string text = "In force in this tab: the " + Counted(builtIn, "built-in release", "built-in releases");
  for (std::size_t i = 0; i < files.size(); ++i) {
    text += i == 0 ? ", then " : i + 1 == files.size() ? " and " : ", ";
    text += GroupedNumber(files[i].second) + " from " + Shown(files[i].first);
  }
  return text + ".";
}

std::string PageFailure(const std::string& what) {
  return "Something went wrong reading the files: " + Shown(what) +
         ". l2buildinfo-scan reads the same files and may say more.";
}

}  // namespace l2bi
