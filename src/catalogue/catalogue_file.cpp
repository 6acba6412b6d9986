#include "catalogue/catalogue_file.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <utility>

#include <toml++/toml.h>

#include "catalogue/catalogue_reading.h"
#include "protocol/protocol_version.h"
#include "report/calendar.h"
#include "report/plain_text.h"

namespace l2bi {
namespace {

// Text that goes on one line of a terminal or a report: no control characters at all.
bool IsSingleLineText(std::string_view text) {
  if (text.empty()) return false;
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return IsControlByte(static_cast<unsigned char>(c)); });
}

std::uint32_t LineOf(const toml::source_region& where) { return where.begin.line; }

// A day written as "YYYY-MM-DD" or as a TOML local date; never a date with a time.
std::optional<std::uint32_t> Day(const toml::node& node) {
  if (const auto* text = node.as_string()) return ParseIsoDay(text->get());
  if (const auto* date = node.as_date()) {
    return DayStart(date->get().year, date->get().month, date->get().day);
  }
  return std::nullopt;
}

// Reads one table ([[release]] or [[sign]]); every fault names the line of the value it
// rejects, or of the table's header when a key is missing. A key with a fault is reported
// once and reading goes on, so that a check of the file can list every fault.
class TableReader {
 public:
  TableReader(const std::string& fileName, const toml::table& table,
              std::vector<CatalogueFault>* faults)
      : fileName_(fileName), table_(table), faults_(faults) {}

  bool clean() const { return clean_; }
  std::uint32_t header() const { return LineOf(table_.source()); }

  void OnlyKeys(const std::string_view* keys, std::size_t count) {
    for (auto&& [key, node] : table_) {
      (void)node;
      if (std::find(keys, keys + count, key.str()) == keys + count) {
        Fail(key.source(), "unknown key '" + std::string(key.str()) + "'");
      }
    }
  }

  void Fail(const toml::source_region& where, const std::string& what) {
    faults_->push_back({LineOf(where), FaultText(fileName_, LineOf(where), what)});
    clean_ = false;
  }

  const toml::node* Required(std::string_view key) {
    const toml::node* node = table_.get(key);
    if (node == nullptr) Fail(table_.source(), "missing key '" + std::string(key) + "'");
    return node;
  }

  const toml::node* Optional(std::string_view key) const { return table_.get(key); }

  // `emptyMessage`, when given, is what an empty string is told instead of the general
  // message: the sentence that says what to write.
  void Text(std::string_view key, bool required, std::string* out,
            const char* emptyMessage = nullptr) {
    const toml::node* node = required ? Required(key) : Optional(key);
    if (node == nullptr) return;
    const auto* text = node->as_string();
    if (text != nullptr && text->get().empty() && emptyMessage != nullptr) {
      return Fail(node->source(), emptyMessage);
    }
    if (text == nullptr || !IsSingleLineText(text->get())) {
      return Fail(node->source(),
                  std::string(key) + " must be a non-empty string without control characters");
    }
    *out = text->get();
  }

  void TextList(std::string_view key, bool required, std::vector<std::string>* out,
                std::vector<std::uint32_t>* lines = nullptr, const char* emptyMessage = nullptr) {
    const toml::node* node = required ? Required(key) : Optional(key);
    if (node == nullptr) return;
    const std::string message =
        std::string(key) + " must be a list of non-empty strings without control characters";
    const toml::array* list = node->as_array();
    if (list == nullptr) return Fail(node->source(), message);
    if (required && list->empty()) {
      return Fail(node->source(),
                  emptyMessage != nullptr ? emptyMessage : std::string(key) + " must not be empty");
    }
    for (const toml::node& item : *list) {
      const auto* text = item.as_string();
      if (text == nullptr || !IsSingleLineText(text->get())) return Fail(item.source(), message);
      out->push_back(text->get());
      if (lines != nullptr) lines->push_back(LineOf(item.source()));
    }
  }

 private:
  const std::string& fileName_;
  const toml::table& table_;
  std::vector<CatalogueFault>* faults_;
  bool clean_ = true;
};

constexpr const char* kLineEmpty =
    "line is empty: write the release's line (Main, Classic, Essence or a name of your own)";
constexpr const char* kNameEmpty = "name is empty: write the release's name as players know it";
constexpr const char* kSourcesEmpty =
    "sources is empty: name where the facts come from (owner/repo path @commit, an http(s):// "
    "address, or a publication and its date)";

void ReadProtocols(TableReader& reader, std::vector<std::uint32_t>* out) {
  const toml::node* node = reader.Required("protocols");
  if (node == nullptr) return;
  const std::string message =
      "protocols must be a list of numbers from 0 to " + std::to_string(kMaxProtocolVersion);
  const toml::array* list = node->as_array();
  if (list == nullptr) return reader.Fail(node->source(), message);
  if (list->empty()) return reader.Fail(node->source(), "protocols must not be empty");
  for (const toml::node& item : *list) {
    const auto* number = item.as_integer();
    if (number == nullptr || number->get() < 0 ||
        number->get() > static_cast<std::int64_t>(kMaxProtocolVersion)) {
      return reader.Fail(item.source(), message);
    }
    const auto protocol = static_cast<std::uint32_t>(number->get());
    if (std::find(out->begin(), out->end(), protocol) != out->end()) {
      return reader.Fail(item.source(),
                         "protocols lists " + std::to_string(protocol) + " twice");
    }
    out->push_back(protocol);
  }
}

void ReadBuilt(TableReader& reader, Release* release) {
  const toml::node* node = reader.Optional("built");
  if (node == nullptr) return;
  constexpr const char* kMessage =
      "built must be two dates YYYY-MM-DD, the first not after the second";
  const toml::array* list = node->as_array();
  if (list == nullptr || list->size() != 2) return reader.Fail(node->source(), kMessage);
  const std::optional<std::uint32_t> first = Day(*list->get(0));
  if (!first) return reader.Fail(list->get(0)->source(), kMessage);
  const std::optional<std::uint32_t> last = Day(*list->get(1));
  if (!last || *last < *first) return reader.Fail(list->get(1)->source(), kMessage);
  release->builtFrom = *first;
  release->builtTo = *last + kLastSecondOfDay;
}

void ReadSha256(TableReader& reader, std::vector<std::string>* out) {
  const toml::node* node = reader.Optional("sha256");
  if (node == nullptr) return;
  const toml::array* list = node->as_array();
  if (list == nullptr) {
    return reader.Fail(node->source(), "sha256 must be a list of strings of 64 hex digits");
  }
  for (const toml::node& item : *list) {
    const auto* text = item.as_string();
    std::string digest = text != nullptr ? text->get() : std::string();
    const bool hex = std::all_of(digest.begin(), digest.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
    if (digest.size() != 64 || !hex) return reader.Fail(item.source(), "sha256 must be 64 hex digits");
    std::transform(digest.begin(), digest.end(), digest.begin(),
                   [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; });
    out->push_back(std::move(digest));
  }
}

void ReadConfidence(TableReader& reader, Confidence* out, std::uint32_t* line) {
  const toml::node* node = reader.Required("confidence");
  if (node == nullptr) return;
  *line = LineOf(node->source());
  const auto* text = node->as_string();
  const std::string_view value = text != nullptr ? std::string_view(text->get()) : "";
  if (value == "high") {
    *out = Confidence::kHigh;
  } else if (value == "medium") {
    *out = Confidence::kMedium;
  } else if (value == "low") {
    *out = Confidence::kLow;
  } else {
    reader.Fail(node->source(), "confidence must be high, medium or low");
  }
}

// Reads one [[release]] table into `release` and `lines`; false when it has a fault.
bool ReadEntry(const std::string& fileName, const toml::table& table, Release* release,
               EntryLines* lines, std::vector<CatalogueFault>* faults) {
  TableReader reader(fileName, table, faults);
  constexpr std::string_view kKeys[] = {"line",   "name",       "protocols", "regions", "built",
                                        "sha256", "confidence", "sources",   "disputes"};
  reader.OnlyKeys(kKeys, std::size(kKeys));
  lines->header = reader.header();
  reader.Text("line", true, &release->line, kLineEmpty);
  reader.Text("name", true, &release->name, kNameEmpty);
  ReadProtocols(reader, &release->protocols);
  reader.TextList("regions", false, &release->regions);
  ReadBuilt(reader, release);
  ReadSha256(reader, &release->sha256);
  ReadConfidence(reader, &release->confidence, &lines->confidence);
  reader.TextList("sources", true, &release->sources, &lines->sources, kSourcesEmpty);
  if (const toml::node* disputes = reader.Optional("disputes")) {
    lines->disputes = LineOf(disputes->source());
  }
  reader.TextList("disputes", false, &release->disputes);
  return reader.clean();
}

// Reads one [[sign]] table; false when it has a fault.
bool ReadSign(const std::string& fileName, const toml::table& table, DatedSign* sign,
              SignLines* lines, std::vector<CatalogueFault>* faults) {
  TableReader reader(fileName, table, faults);
  constexpr std::string_view kKeys[] = {"line",  "release",   "region", "event",
                                        "date",  "uncertain", "source"};
  reader.OnlyKeys(kKeys, std::size(kKeys));
  lines->header = reader.header();
  reader.Text("line", true, &sign->line);
  reader.Text("release", true, &sign->release);
  reader.Text("region", false, &sign->region);
  reader.Text("event", true, &sign->event);
  if (const toml::node* date = reader.Required("date")) {
    bool read = false;
    if (const auto* text = date->as_string()) {
      read = ParseSignDate(text->get(), sign);
    } else if (const auto* day = date->as_date()) {
      read = DayStart(day->get().year, day->get().month, day->get().day).has_value();
      if (read) {
        sign->year = day->get().year;
        sign->month = day->get().month;
        sign->day = day->get().day;
      }
    }
    if (!read) reader.Fail(date->source(), "date must be a day YYYY-MM-DD or a month YYYY-MM");
  }
  if (const toml::node* uncertain = reader.Optional("uncertain")) {
    const auto* flag = uncertain->as_boolean();
    if (flag == nullptr) {
      reader.Fail(uncertain->source(), "uncertain must be true or false");
    } else {
      sign->uncertain = flag->get();
    }
  }
  if (const toml::node* source = reader.Optional("source")) lines->source = LineOf(source->source());
  reader.Text("source", true, &sign->source);
  return reader.clean();
}

void Fault(const std::string& fileName, const toml::source_region& where,
           const std::string& what, CatalogueReading* reading) {
  reading->faults.push_back({LineOf(where), FaultText(fileName, LineOf(where), what)});
}

// The tables of a [[release]] or [[sign]] list; none, with a fault, when `node` is not one.
const toml::array* Tables(const std::string& fileName, const toml::key& key,
                          const toml::node& node, CatalogueReading* reading) {
  const toml::array* list = node.as_array();
  if (list == nullptr || !list->is_array_of_tables()) {
    const std::string name(key.str());
    Fault(fileName, node.source(), name + " must be written as [[" + name + "]] tables", reading);
    return nullptr;
  }
  return list;
}

}  // namespace

std::string FaultText(const std::string& fileName, std::uint32_t line, const std::string& what) {
  std::string message = fileName;
  message += ':';
  message += std::to_string(line);
  message += ": ";
  // The description may quote the file's own bytes (a key, a line that runs on): its
  // control characters are escaped, so that the message stays one line and cannot steer a
  // terminal.
  message += EscapeControls(what);
  return message;
}

CatalogueReading ReadCatalogueText(const std::string& text, const std::string& fileName) {
  CatalogueReading reading;
  // Built with TOML_EXCEPTIONS=0: a syntax error comes back in the result.
  toml::parse_result parsed = toml::parse(text, fileName);
  if (!parsed) {
    const toml::parse_error& failure = parsed.error();
    Fault(fileName, failure.source(), std::string(failure.description()), &reading);
    return reading;
  }
  const toml::table& root = parsed.table();
  std::vector<std::uint32_t> signReleaseLines;
  // The releases the file names, entries with faults of their own included: a sign for one
  // of them is not also a sign for nothing.
  std::vector<std::pair<std::string, std::string>> named;
  for (auto&& [key, node] : root) {
    if (key.str() == "release") {
      const toml::array* list = Tables(fileName, key, node, &reading);
      if (list == nullptr) continue;
      for (const toml::node& item : *list) {
        Release release;
        release.origin = fileName;
        EntryLines lines;
        const bool clean = ReadEntry(fileName, *item.as_table(), &release, &lines, &reading.faults);
        named.emplace_back(release.line, release.name);
        if (clean) {
          reading.entries.push_back(std::move(release));
          reading.entryLines.push_back(std::move(lines));
        }
      }
    } else if (key.str() == "sign") {
      const toml::array* list = Tables(fileName, key, node, &reading);
      if (list == nullptr) continue;
      for (const toml::node& item : *list) {
        DatedSign sign;
        SignLines lines;
        if (ReadSign(fileName, *item.as_table(), &sign, &lines, &reading.faults)) {
          const toml::node* release = item.as_table()->get("release");
          signReleaseLines.push_back(LineOf(release->source()));
          reading.signs.push_back(std::move(sign));
          reading.signLines.push_back(lines);
        }
      }
    } else if (key.str() == "updated") {
      const std::optional<std::uint32_t> day = Day(node);
      if (!day) {
        Fault(fileName, node.source(), "updated must be a date YYYY-MM-DD", &reading);
      } else if (const auto* date = node.as_date()) {
        DatedSign day;  // only to write the date as the catalogue writes dates
        day.year = date->get().year;
        day.month = date->get().month;
        day.day = date->get().day;
        reading.updated = SignDateText(day);
      } else {
        reading.updated = node.as_string()->get();
      }
    } else {
      Fault(fileName, key.source(), "unknown key '" + std::string(key.str()) + "'", &reading);
    }
  }
  // A sign belongs to a release of this same file.
  for (std::size_t i = 0; i < reading.signs.size(); ++i) {
    const DatedSign& sign = reading.signs[i];
    const bool known =
        std::find(named.begin(), named.end(), std::make_pair(sign.line, sign.release)) !=
        named.end();
    if (!known) {
      reading.faults.push_back(
          {signReleaseLines[i],
           FaultText(fileName, signReleaseLines[i],
                     "sign is for '" + sign.line + "' / '" + sign.release +
                         "', which no [[release]] of this file names")});
    }
  }
  ComputeReleaseWindows(reading.signs, &reading.entries);
  return reading;
}

bool ParseCatalogue(const std::string& text, const std::string& fileName,
                    std::vector<Release>* out, std::string* error) {
  CatalogueReading reading = ReadCatalogueText(text, fileName);
  if (!reading.faults.empty()) {
    *error = reading.faults.front().text;
    return false;
  }
  out->insert(out->end(), std::make_move_iterator(reading.entries.begin()),
              std::make_move_iterator(reading.entries.end()));
  return true;
}

}  // namespace l2bi
