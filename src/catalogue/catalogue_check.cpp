#include "catalogue/catalogue_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <regex>

#include "catalogue/catalogue_reading.h"
#include "catalogue/source_address.h"
#include "report/plain_text.h"

namespace l2bi {
namespace {

// Where a source can be found: the repository, the site or the publication it names, in lower
// case; none for a sentence that names no place.
std::optional<std::string> SourcePlace(const std::string& source) {
  static const std::regex kRepository(
      "^([A-Za-z0-9][A-Za-z0-9_.-]*/[A-Za-z0-9_.-]+) [^ ]+ @[0-9a-f]{7,40}(?![0-9A-Za-z])");
  static const std::regex kPublication(
      "^([^a-z\\s(][^()]*?) \\(([0-9]{4})(-(0[1-9]|1[0-2])(-(0[1-9]|[12][0-9]|3[01]))?)?\\)");
  std::smatch match;
  if (std::regex_search(source, match, kRepository)) return AsciiLowerCase(match[1].str());
  const std::string host = SourceHost(source);
  if (!host.empty()) return host;
  if (std::regex_search(source, match, kPublication)) return AsciiLowerCase(match[1].str());
  return std::nullopt;
}

// A source quoted in a message: enough of it to find it on its line.
std::string Quoted(const std::string& source) {
  constexpr std::size_t kShown = 60;
  return "\"" + (source.size() <= kShown ? source : source.substr(0, kShown) + "...") + "\"";
}

constexpr const char* kLocatable =
    " cannot be located: begin it with owner/repo path @commit, an http(s):// address, or a "
    "publication and its date, \"Name (YYYY-MM-DD)\"";

bool Holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool RegionsMeet(const Release& a, const Release& b) {
  if (a.regions.empty() || b.regions.empty()) return true;
  return std::any_of(a.regions.begin(), a.regions.end(),
                     [&b](const std::string& region) { return Holds(b.regions, region); });
}

// An end that is not set reaches without bound.
bool WindowsOverlap(const Release& a, const Release& b) {
  const std::uint64_t aFrom = a.builtFrom.value_or(0), bFrom = b.builtFrom.value_or(0);
  const std::uint64_t aTo = a.builtTo ? *a.builtTo : UINT64_MAX;
  const std::uint64_t bTo = b.builtTo ? *b.builtTo : UINT64_MAX;
  return aFrom <= bTo && bFrom <= aTo;
}

std::optional<std::uint32_t> SharedProtocol(const Release& a, const Release& b) {
  for (const std::uint32_t protocol : a.protocols) {
    if (std::find(b.protocols.begin(), b.protocols.end(), protocol) != b.protocols.end()) {
      return protocol;
    }
  }
  return std::nullopt;
}

class Checker {
 public:
  Checker(const std::string& fileName, const CatalogueReading& reading,
          std::vector<CatalogueFault>* faults)
      : fileName_(fileName), reading_(reading), faults_(faults) {}

  void Run() {
    for (std::size_t i = 0; i < reading_.entries.size(); ++i) CheckEntrySources(i);
    for (std::size_t i = 0; i < reading_.signs.size(); ++i) {
      const DatedSign& sign = reading_.signs[i];
      if (!SourcePlace(sign.source)) {
        Add(reading_.signLines[i].source, "the sign's source " + Quoted(sign.source) + kLocatable);
      }
    }
    for (std::size_t i = 0; i < reading_.entries.size(); ++i) CheckDisputes(i);
    for (std::size_t j = 0; j < reading_.entries.size(); ++j) {
      for (std::size_t i = 0; i < j; ++i) CheckPair(i, j);
    }
  }

 private:
  void Add(std::uint32_t line, const std::string& what) {
    faults_->push_back({line, FaultText(fileName_, line, what)});
  }

  void CheckEntrySources(std::size_t index) {
    const Release& entry = reading_.entries[index];
    const EntryLines& lines = reading_.entryLines[index];
    std::vector<std::string> places;
    for (std::size_t s = 0; s < entry.sources.size(); ++s) {
      const std::optional<std::string> place = SourcePlace(entry.sources[s]);
      if (!place) {
        Add(lines.sources[s], "source " + Quoted(entry.sources[s]) + kLocatable);
      } else if (!Holds(places, *place)) {
        places.push_back(*place);
      }
    }
    if (entry.confidence == Confidence::kHigh && places.size() < 2) {
      Add(lines.confidence,
          "confidence is high, but the sources name fewer than two different repositories or "
          "sites: name a second source, or write medium");
    }
  }

  void CheckDisputes(std::size_t index) {
    const Release& entry = reading_.entries[index];
    for (const std::string& name : entry.disputes) {
      const bool known = std::any_of(reading_.entries.begin(), reading_.entries.end(),
                                     [&](const Release& other) {
                                       return &other != &entry && other.line == entry.line &&
                                              other.name == name;
                                     });
      if (!known) {
        Add(reading_.entryLines[index].disputes,
            "disputes names '" + name + "', which is no other entry of line '" + entry.line +
                "' in this file");
      }
    }
  }

  void CheckPair(std::size_t earlier, std::size_t later) {
    const Release& a = reading_.entries[earlier];
    const Release& b = reading_.entries[later];
    if (a.line != b.line) return;
    const std::optional<std::uint32_t> protocol = SharedProtocol(a, b);
    if (!protocol || !RegionsMeet(a, b) || !WindowsOverlap(a, b)) return;
    if (a.name != b.name && Holds(a.disputes, b.name) && Holds(b.disputes, a.name)) return;
    Add(reading_.entryLines[later].header,
        "'" + b.line + "' / '" + b.name + "' shares protocol " + std::to_string(*protocol) +
            " with '" + a.name + "' on line " + std::to_string(reading_.entryLines[earlier].header) +
            " in the same regions and overlapping windows: if they are two readings of the "
            "number, name each other in disputes; if not, correct one");
  }

  const std::string& fileName_;
  const CatalogueReading& reading_;
  std::vector<CatalogueFault>* faults_;
};

}  // namespace

std::vector<std::string> CheckCatalogue(const std::string& text, const std::string& fileName) {
  const CatalogueReading reading = ReadCatalogueText(text, fileName);
  std::vector<CatalogueFault> faults = reading.faults;
  Checker(fileName, reading, &faults).Run();
  std::stable_sort(faults.begin(), faults.end(),
                   [](const CatalogueFault& a, const CatalogueFault& b) { return a.line < b.line; });
  std::vector<std::string> lines;
  lines.reserve(faults.size());
  for (CatalogueFault& fault : faults) lines.push_back(std::move(fault.text));
  return lines;
}

}  // namespace l2bi
