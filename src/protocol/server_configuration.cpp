#include "protocol/server_configuration.h"

#include <algorithm>

#include "protocol/protocol_number.h"

namespace l2bi {
namespace {

constexpr char kListKey[] = "AllowedProtocolRevisions";
constexpr char kMinKey[] = "MinProtocolRevision";
constexpr char kMaxKey[] = "MaxProtocolRevision";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The blanks Properties.load passes over: space, tab and form feed.
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\f'; }

std::string Number(std::uint32_t line) { return std::to_string(line); }

// One logical line: its raw text (escapes not yet resolved, continuations joined) and the
// line it starts on.
struct LogicalLine {
  std::string text;
  std::uint32_t line = 0;
};

// Splits `bytes` into logical lines, passing over blank lines and comments.
std::vector<LogicalLine> LogicalLines(std::string_view bytes) {
  std::vector<LogicalLine> lines;
  std::size_t at = 0;
  std::uint32_t number = 1;
  // One natural line from `at`: its text without the line end; `at` moves past the end.
  const auto natural = [&]() {
    const std::size_t start = at;
    while (at < bytes.size() && bytes[at] != '\n' && bytes[at] != '\r') ++at;
    const std::string_view text = bytes.substr(start, at - start);
    if (at < bytes.size()) {
      // "\r\n" is one line end.
      at += bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n' ? 2 : 1;
    }
    return text;
  };
  while (at < bytes.size()) {
    const std::uint32_t first = number++;
    std::string_view text = natural();
    std::size_t skip = 0;
    while (skip < text.size() && Blank(text[skip])) ++skip;
    if (skip == text.size() || text[skip] == '#' || text[skip] == '!') continue;
    LogicalLine logical{std::string(), first};
    for (;;) {
      text.remove_prefix(skip);
      std::size_t backslashes = 0;
      while (backslashes < text.size() && text[text.size() - 1 - backslashes] == '\\') {
        ++backslashes;
      }
      // An odd count leaves one backslash that escapes the line end: the line goes on.
      const bool goesOn = backslashes % 2 == 1;
      logical.text.append(text.substr(0, goesOn ? text.size() - 1 : text.size()));
      if (!goesOn || at >= bytes.size()) break;
      ++number;
      text = natural();
      skip = 0;
      while (skip < text.size() && Blank(text[skip])) ++skip;
    }
    lines.push_back(std::move(logical));
  }
  return lines;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A UTF-16 code unit written as UTF-8; a lone surrogate is written as it is (CESU-style),
// since a key or value only ever holds it when the file wrote it so.
void AppendUtf8(std::string& out, std::uint32_t unit) {
  if (unit < 0x80) {
    out += static_cast<char>(unit);
  } else if (unit < 0x800) {
    out += static_cast<char>(0xC0 | (unit >> 6));
    out += static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (unit >> 12));
    out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (unit & 0x3F));
  }
}

// Resolves the escapes of `raw`; false on a \u without four hex digits.
bool Unescape(std::string_view raw, std::string* out) {
  std::string text;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\' || i + 1 == raw.size()) {
      // A backslash at the very end stands for nothing (Properties.load drops it).
      if (raw[i] != '\\') text += raw[i];
      continue;
    }
    const char c = raw[++i];
    switch (c) {
      case 't': text += '\t'; break;
      case 'n': text += '\n'; break;
      case 'r': text += '\r'; break;
      case 'f': text += '\f'; break;
      case 'u': {
        if (raw.size() - i - 1 < 4) return false;
        std::uint32_t unit = 0;
        for (std::size_t k = 1; k <= 4; ++k) {
          const int digit = HexDigit(raw[i + k]);
          if (digit < 0) return false;
          unit = unit * 16 + static_cast<std::uint32_t>(digit);
        }
        AppendUtf8(text, unit);
        i += 4;
        break;
      }
      default: text += c; break;
    }
  }
  *out = std::move(text);
  return true;
}

// Java's String.trim: every character up to U+0020 at either end.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// A value as it is shown in a fault: quoted, cut short when long.
std::string Quoted(std::string_view value) {
  constexpr std::size_t kShown = 60;
  return "\"" + std::string(value.substr(0, kShown)) + (value.size() > kShown ? "\xE2\x80\xA6" : "") +
         "\"";
}

// The one value the file gives `key`: none when the key is absent; false when it is given
// twice with different values (`fault` says where).
bool OneValue(const std::vector<PropertyEntry>& entries, const char* key,
              const PropertyEntry** found, std::string* fault) {
  const PropertyEntry* first = nullptr;
  for (const PropertyEntry& entry : entries) {
    if (entry.key != key) continue;
    if (first == nullptr) {
      first = &entry;
    } else if (Trimmed(entry.value) != Trimmed(first->value)) {
      *fault = Number(entry.line) + ": " + key + " is given again, as " + Quoted(Trimmed(entry.value)) +
               " where line " + Number(first->line) + " gives " + Quoted(Trimmed(first->value)) +
               "; expected it once";
      return false;
    }
  }
  *found = first;
  return true;
}

bool ReadList(const PropertyEntry& entry, ServerProtocols* protocols, std::string* fault) {
  const std::string_view value = Trimmed(entry.value);
  std::vector<std::uint32_t> listed;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(value.find(';', start), value.size());
    const std::string_view piece = Trimmed(value.substr(start, end - start));
    if (!piece.empty()) {
      const std::optional<std::uint32_t> number = ReadProtocolNumber(piece);
      if (!number) {
        *fault = Number(entry.line) + ": " + kListKey + " holds " + Quoted(piece) +
                 ", not a protocol number; expected numbers from 0 to 2147483647 separated by ';'";
        return false;
      }
      listed.push_back(*number);
    }
    if (end == value.size()) break;
    start = end + 1;
  }
  // Each number once, least first: a file may list hundreds of thousands, and each client is
  // looked up in them.
  std::sort(listed.begin(), listed.end());
  listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
  if (listed.empty()) {
    *fault = Number(entry.line) + ": " + kListKey +
             " names no protocol number; expected numbers separated by ';', as 267;268;271;273";
    return false;
  }
  protocols->listed = std::move(listed);
  protocols->from.reset();
  protocols->to.reset();
  protocols->line = entry.line;
  protocols->setting = std::string(kListKey) + " = " + std::string(value);
  return true;
}

bool ReadRange(const PropertyEntry* min, const PropertyEntry* max, ServerProtocols* protocols,
               std::string* fault) {
  if (min == nullptr || max == nullptr) {
    const PropertyEntry* given = min != nullptr ? min : max;
    *fault = Number(given->line) + ": " + given->key + " without " +
             (min != nullptr ? kMaxKey : kMinKey) + "; expected both ends of the range";
    return false;
  }
  std::optional<std::uint32_t> ends[2];
  const PropertyEntry* entries[2] = {min, max};
  for (int i = 0; i < 2; ++i) {
    ends[i] = ReadProtocolNumber(Trimmed(entries[i]->value));
    if (!ends[i]) {
      *fault = Number(entries[i]->line) + ": " + entries[i]->key + " is " +
               Quoted(Trimmed(entries[i]->value)) +
               ", not a protocol number; expected one number from 0 to 2147483647";
      return false;
    }
  }
  if (*ends[0] > *ends[1]) {
    *fault = Number(min->line) + ": " + kMinKey + " " + std::to_string(*ends[0]) + " is above " +
             kMaxKey + " " + std::to_string(*ends[1]) + " (line " + Number(max->line) +
             "); expected the least number first";
    return false;
  }
  protocols->listed.clear();
  protocols->from = ends[0];
  protocols->to = ends[1];
  protocols->line = min->line;
  protocols->setting = std::string(kMinKey) + " = " + std::to_string(*ends[0]) + ", " + kMaxKey +
                       " = " + std::to_string(*ends[1]);
  return true;
}

}  // namespace

bool ReadProperties(std::string_view bytes, std::vector<PropertyEntry>* entries,
                    std::string* fault) {
  std::vector<PropertyEntry> read;
  for (const LogicalLine& logical : LogicalLines(bytes)) {
    const std::string& text = logical.text;
    // The key runs to the first '=', ':' or blank that no backslash escapes.
    std::size_t keyEnd = 0;
    bool escaped = false;
    for (; keyEnd < text.size(); ++keyEnd) {
      const char c = text[keyEnd];
      if (!escaped && (c == '=' || c == ':' || Blank(c))) break;
      escaped = c == '\\' && !escaped;
    }
    // Then blanks, at most one '=' or ':', and blanks again.
    std::size_t valueStart = keyEnd;
    bool separator = false;
    while (valueStart < text.size()) {
      const char c = text[valueStart];
      if (Blank(c)) {
        ++valueStart;
      } else if (!separator && (c == '=' || c == ':')) {
        separator = true;
        ++valueStart;
      } else {
        break;
      }
    }
    PropertyEntry entry;
    entry.line = logical.line;
    if (!Unescape(std::string_view(text).substr(0, keyEnd), &entry.key) ||
        !Unescape(std::string_view(text).substr(valueStart), &entry.value)) {
      *fault = Number(logical.line) + ": a \\u escape without four hex digits; expected \\uXXXX";
      return false;
    }
    read.push_back(std::move(entry));
  }
  *entries = std::move(read);
  return true;
}

bool AcceptsProtocol(const ServerProtocols& protocols, std::uint32_t number) {
  if (protocols.from && protocols.to) return number >= *protocols.from && number <= *protocols.to;
  return std::binary_search(protocols.listed.begin(), protocols.listed.end(), number);
}

bool ReadServerProtocols(std::string_view bytes, ServerProtocols* protocols, std::string* fault) {
  std::vector<PropertyEntry> entries;
  if (!ReadProperties(bytes, &entries, fault)) return false;
  const PropertyEntry* list = nullptr;
  const PropertyEntry* min = nullptr;
  const PropertyEntry* max = nullptr;
  // The servers read the file through a Java reader that keeps a byte-order mark as a
  // character: on a first line that is a comment it makes a key nobody asks for, but before
  // one of these keys it makes the key another name, and the server goes by its default.
  if (!entries.empty() && entries.front().line == 1 &&
      std::string_view(entries.front().key).substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    const std::string_view key = std::string_view(entries.front().key).substr(kByteOrderMark.size());
    if (key == kListKey || key == kMinKey || key == kMaxKey) {
      *fault = "1: " + std::string(key) +
               " directly after a byte-order mark, which the servers read as part of the key's "
               "name, so they do not see it; expected a first line before it (a comment), or the "
               "file saved without the mark";
      return false;
    }
  }
  if (!OneValue(entries, kListKey, &list, fault) || !OneValue(entries, kMinKey, &min, fault) ||
      !OneValue(entries, kMaxKey, &max, fault)) {
    return false;
  }
  if (list != nullptr && (min != nullptr || max != nullptr)) {
    const PropertyEntry* range = min != nullptr ? min : max;
    *fault = Number(range->line) + ": " + range->key + " beside " + kListKey + " (line " +
             Number(list->line) + "): a server reads the one or the other; expected only one of them";
    return false;
  }
  if (list != nullptr) return ReadList(*list, protocols, fault);
  if (min != nullptr || max != nullptr) return ReadRange(min, max, protocols, fault);
  *fault = std::string("no ") + kListKey + ", nor " + kMinKey + " and " + kMaxKey +
           ": not a game server's configuration of the protocol numbers it accepts";
  return false;
}

}  // namespace l2bi
