#include "catalogue/catalogue_file.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>

#include <toml++/toml.h>

#include "protocol/protocol_version.h"
#include "report/calendar.h"
#include "report/plain_text.h"

namespace l2bi {
namespace {

// Where a message points: the line of a node, of a key, or of the entry's header.
std::string At(const std::string& fileName, const toml::source_region& where,
               std::string_view what) {
  std::string message = fileName;
  message += ':';
  message += std::to_string(where.begin.line);
  message += ": ";
  // The description may quote the file's own bytes (a key, a line that runs on): its
  // control characters are escaped, so that the message stays one line.
  message += EscapeControls(what);
  return message;
}

// Text that goes on one line of a terminal or a report: no control characters at all.
bool IsSingleLineText(std::string_view text) {
  if (text.empty()) return false;
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return IsControlByte(static_cast<unsigned char>(c)); });
}

// Reads one [[release]] table; every check names the line of the value it rejects.
class EntryReader {
 public:
  EntryReader(const std::string& fileName, const toml::table& entry, std::string* error)
      : fileName_(fileName), entry_(entry), error_(error) {}

  bool Read(Release* release) {
    constexpr std::string_view kKeys[] = {"line",   "name",       "protocols", "regions",
                                          "built",  "sha256",     "confidence", "sources"};
    for (auto&& [key, node] : entry_) {
      (void)node;
      if (std::find(std::begin(kKeys), std::end(kKeys), key.str()) == std::end(kKeys)) {
        return Fail(key.source(), "unknown key '" + std::string(key.str()) + "'");
      }
    }
    return ReadText("line", &release->line) && ReadText("name", &release->name) &&
           ReadProtocols(&release->protocols) && ReadTextList("regions", false, &release->regions) &&
           ReadBuilt(release) && ReadSha256(&release->sha256) &&
           ReadConfidence(&release->confidence) &&
           ReadTextList("sources", true, &release->sources);
  }

 private:
  bool Fail(const toml::source_region& where, std::string_view what) {
    *error_ = At(fileName_, where, what);
    return false;
  }

  const toml::node* Required(std::string_view key) {
    const toml::node* node = entry_.get(key);
    if (node == nullptr) Fail(entry_.source(), "missing key '" + std::string(key) + "'");
    return node;
  }

  bool ReadText(std::string_view key, std::string* out) {
    const toml::node* node = Required(key);
    if (node == nullptr) return false;
    const auto* text = node->as_string();
    if (text == nullptr || !IsSingleLineText(text->get())) {
      return Fail(node->source(),
                  std::string(key) + " must be a non-empty string without control characters");
    }
    *out = text->get();
    return true;
  }

  bool ReadTextList(std::string_view key, bool required, std::vector<std::string>* out) {
    const toml::node* node = required ? Required(key) : entry_.get(key);
    if (node == nullptr) return !required;
    const std::string message =
        std::string(key) + " must be a list of non-empty strings without control characters";
    const toml::array* list = node->as_array();
    if (list == nullptr) return Fail(node->source(), message);
    if (required && list->empty()) return Fail(node->source(), std::string(key) + " must not be empty");
    for (const toml::node& item : *list) {
      const auto* text = item.as_string();
      if (text == nullptr || !IsSingleLineText(text->get())) return Fail(item.source(), message);
      out->push_back(text->get());
    }
    return true;
  }

  bool ReadProtocols(std::vector<std::uint32_t>* out) {
    const toml::node* node = Required("protocols");
    if (node == nullptr) return false;
    const std::string kMessage =
        "protocols must be a list of numbers from 0 to " + std::to_string(kMaxProtocolVersion);
    const toml::array* list = node->as_array();
    if (list == nullptr) return Fail(node->source(), kMessage);
    if (list->empty()) return Fail(node->source(), "protocols must not be empty");
    for (const toml::node& item : *list) {
      const auto* number = item.as_integer();
      if (number == nullptr || number->get() < 0 || number->get() > std::int64_t{kMaxProtocolVersion}) {
        return Fail(item.source(), kMessage);
      }
      const auto protocol = static_cast<std::uint32_t>(number->get());
      if (std::find(out->begin(), out->end(), protocol) != out->end()) {
        return Fail(item.source(), "protocols lists " + std::to_string(protocol) + " twice");
      }
      out->push_back(protocol);
    }
    return true;
  }

  // A day written as "YYYY-MM-DD" or as a TOML local date; never a date with a time.
  static std::optional<std::uint32_t> Day(const toml::node& node) {
    if (const auto* text = node.as_string()) return ParseIsoDay(text->get());
    if (const auto* date = node.as_date()) {
      return DayStart(date->get().year, date->get().month, date->get().day);
    }
    return std::nullopt;
  }

  bool ReadBuilt(Release* release) {
    const toml::node* node = entry_.get("built");
    if (node == nullptr) return true;
    constexpr std::string_view kMessage =
        "built must be two dates YYYY-MM-DD, the first not after the second";
    const toml::array* list = node->as_array();
    if (list == nullptr || list->size() != 2) return Fail(node->source(), kMessage);
    const std::optional<std::uint32_t> first = Day(*list->get(0));
    if (!first) return Fail(list->get(0)->source(), kMessage);
    const std::optional<std::uint32_t> last = Day(*list->get(1));
    if (!last || *last < *first) return Fail(list->get(1)->source(), kMessage);
    release->builtFrom = *first;
    release->builtTo = *last + kLastSecondOfDay;
    return true;
  }

  bool ReadSha256(std::vector<std::string>* out) {
    const toml::node* node = entry_.get("sha256");
    if (node == nullptr) return true;
    const toml::array* list = node->as_array();
    if (list == nullptr) {
      return Fail(node->source(), "sha256 must be a list of strings of 64 hex digits");
    }
    for (const toml::node& item : *list) {
      const auto* text = item.as_string();
      std::string digest = text != nullptr ? text->get() : std::string();
      const bool hex = std::all_of(digest.begin(), digest.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      });
      if (digest.size() != 64 || !hex) return Fail(item.source(), "sha256 must be 64 hex digits");
      std::transform(digest.begin(), digest.end(), digest.begin(),
                     [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; });
      out->push_back(std::move(digest));
    }
    return true;
  }

  bool ReadConfidence(Confidence* out) {
    const toml::node* node = Required("confidence");
    if (node == nullptr) return false;
    const auto* text = node->as_string();
    const std::string_view value = text != nullptr ? std::string_view(text->get()) : "";
    if (value == "high") {
      *out = Confidence::kHigh;
    } else if (value == "medium") {
      *out = Confidence::kMedium;
    } else if (value == "low") {
      *out = Confidence::kLow;
    } else {
      return Fail(node->source(), "confidence must be high, medium or low");
    }
    return true;
  }

  const std::string& fileName_;
  const toml::table& entry_;
  std::string* error_;
};

}  // namespace

bool ParseCatalogue(const std::string& text, const std::string& fileName,
                    std::vector<Release>* out, std::string* error) {
  // Built with TOML_EXCEPTIONS=0: a syntax error comes back in the result.
  toml::parse_result parsed = toml::parse(text, fileName);
  if (!parsed) {
    const toml::parse_error& failure = parsed.error();
    *error = At(fileName, failure.source(), failure.description());
    return false;
  }
  const toml::table& root = parsed.table();
  std::vector<Release> entries;
  for (auto&& [key, node] : root) {
    if (key.str() != "release") {
      *error = At(fileName, key.source(), "unknown key '" + std::string(key.str()) + "'");
      return false;
    }
    const toml::array* list = node.as_array();
    if (list == nullptr || !list->is_array_of_tables()) {
      *error = At(fileName, node.source(), "release must be written as [[release]] tables");
      return false;
    }
    for (const toml::node& item : *list) {
      Release release;
      release.origin = fileName;
      if (!EntryReader(fileName, *item.as_table(), error).Read(&release)) return false;
      entries.push_back(std::move(release));
    }
  }
  out->insert(out->end(), std::make_move_iterator(entries.begin()),
              std::make_move_iterator(entries.end()));
  return true;
}

}  // namespace l2bi
