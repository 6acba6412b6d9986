#include "scanner/human_report.h"

#include "report/build_date.h"

namespace l2bi {
namespace {

constexpr std::size_t kLabelWidth = 12;  // "build path" and two spaces

// How a text's bytes are shown.
enum class Source {
  kLibrary,  // read out of a game library: every byte a Latin-1 character
  kSystem,   // a path or problem: UTF-8 or the file system's own bytes, passed unchanged
};

// `text` for a terminal, with the control characters escaped as \xHH (a name can hold a
// line feed or an escape; a library text can hold anything).
std::string Shown(const std::string& text, Source source) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool control = byte < 0x20 || byte == 0x7F ||
                         (source == Source::kLibrary && byte >= 0x80 && byte < 0xA0);
    if (control) {
      shown += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 0x0F];
    } else if (source == Source::kLibrary) {
      shown += Latin1ToUtf8(std::string(1, c));
    } else {
      shown += c;
    }
  }
  return shown;
}

void Line(std::string& block, const char* label, const std::string& value) {
  block += "  ";
  block += label;
  block.append(kLabelWidth - std::char_traits<char>::length(label), ' ');
  block += value;
  block += '\n';
}

}  // namespace

std::string HumanBlock(const ClientFiles& files, const ClientFacts& facts) {
  std::string block = Shown(files.folder, Source::kSystem) + "\n";

  std::string protocol = facts.protocolVersion ? std::to_string(*facts.protocolVersion) : "none";
  if (facts.protocolText && !facts.protocolText->empty() && *facts.protocolText != protocol) {
    protocol += "  \"" + Shown(*facts.protocolText, Source::kLibrary) + "\"";
  }
  Line(block, "protocol", protocol);

  Line(block, "built",
       facts.buildTimestamp ? FormatIsoDate(*facts.buildTimestamp) + "  (time stamp " +
                                  std::to_string(*facts.buildTimestamp) + ")"
                            : std::string("unknown"));
  Line(block, "build path", facts.buildPath ? Shown(*facts.buildPath, Source::kLibrary) : "none");
  for (const std::string& problem : facts.problems) Line(block, "problem", Shown(problem, Source::kSystem));
  return block;
}

}  // namespace l2bi
