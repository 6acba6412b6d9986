#include "oracle/objdump_facts.h"

#include <cstdlib>
#include <ctime>
#include <map>
#include <sstream>
#include <utility>

namespace l2bi {
namespace {

bool StartsWith(const std::string& line, const char* prefix) {
  return line.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// A whole hexadecimal number of at most 32 bits.
std::optional<std::uint32_t> ParseHex(const std::string& text) {
  if (text.empty() || text.size() > 8) return std::nullopt;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 16);
  if (*end != '\0') return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// ctime's "Sat Feb 18 22:16:11 2023", taken as UTC.
std::optional<std::uint32_t> ParseCtimeUtc(const std::string& text) {
  std::tm date{};
  const char* end = strptime(text.c_str(), "%a %b %d %H:%M:%S %Y", &date);
  if (end == nullptr || *end != '\0') return std::nullopt;
  const std::time_t seconds = timegm(&date);
  if (seconds < 0 || seconds > 0xFFFFFFFF) return std::nullopt;
  return static_cast<std::uint32_t>(seconds);
}

// The value of a "Name\t\tvalue" line whose name is `nameLength` characters long.
std::string ValueAfterTabs(const std::string& line, std::size_t nameLength) {
  const std::size_t start = line.find_first_not_of('\t', nameLength);
  return start == std::string::npos ? std::string() : line.substr(start);
}

// "\t[%4ld] ..." as objdump lists table entries: the bracketed index and the rest after
// "] ". False for any other line.
bool ParseIndexed(const std::string& line, unsigned long* index, std::string* rest) {
  if (!StartsWith(line, "\t[")) return false;
  const std::size_t close = line.find("] ");
  if (close == std::string::npos) return false;
  char* end = nullptr;
  *index = std::strtoul(line.c_str() + 2, &end, 10);  // skips the padding spaces
  if (end != line.c_str() + close) return false;
  *rest = line.substr(close + 2);
  return true;
}

}  // namespace

ObjdumpFacts ParseObjdumpPrivateHeaders(const std::string& text) {
  ObjdumpFacts facts;
  struct Entry {
    std::uint32_t rva;
    std::string forwarder;
  };
  std::map<unsigned long, Entry> addressTable;  // by index into the table
  std::vector<std::pair<unsigned long, std::string>> names;
  enum class Listing { kNone, kAddresses, kNames } listing = Listing::kNone;

  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    unsigned long index = 0;
    std::string rest;
    if (listing != Listing::kNone && ParseIndexed(line, &index, &rest)) {
      if (listing == Listing::kNames) {
        names.emplace_back(index, rest);
        continue;
      }
      // "+base[%4ld] %lx Export RVA" or "+base[%4ld] %lx Forwarder RVA -- Library.Function"
      const std::size_t close = rest.find("] ");
      if (StartsWith(rest, "+base[") && close != std::string::npos) {
        std::istringstream fields(rest.substr(close + 2));
        std::string rvaText;
        std::string kind;
        fields >> rvaText >> kind;
        const std::optional<std::uint32_t> rva = ParseHex(rvaText);
        const std::string forwardMark = " Forwarder RVA -- ";
        const std::size_t forward = rest.find(forwardMark);
        if (rva && kind == "Export") {
          addressTable[index] = Entry{*rva, std::string()};
        } else if (rva && kind == "Forwarder" && forward != std::string::npos) {
          addressTable[index] = Entry{*rva, rest.substr(forward + forwardMark.size())};
        }
      }
      continue;
    }
    listing = Listing::kNone;
    if (StartsWith(line, "Time/Date\t") && !facts.timestamp) {
      facts.timestamp = ParseCtimeUtc(ValueAfterTabs(line, 9));
    } else if (StartsWith(line, "ImageBase\t")) {
      facts.imageBase = ParseHex(ValueAfterTabs(line, 9));
    } else if (StartsWith(line, "\t[Name Pointer/Ordinal] Table\t")) {
      facts.declaredNames = ParseHex(line.substr(line.rfind('\t') + 1)).value_or(0);
    } else if (StartsWith(line, "Export Address Table -- Ordinal Base")) {
      listing = Listing::kAddresses;
    } else if (StartsWith(line, "[Ordinal/Name Pointer] Table")) {
      listing = Listing::kNames;
    }
  }

  for (const auto& [ordinal, name] : names) {
    ObjdumpExport entry;
    entry.name = name;
    const auto found = addressTable.find(ordinal);
    if (found != addressTable.end()) {
      entry.listed = true;
      entry.rva = found->second.rva;
      entry.forwarder = found->second.forwarder;
    }
    facts.exports.push_back(std::move(entry));
  }
  return facts;
}

}  // namespace l2bi
