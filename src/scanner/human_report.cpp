#include "scanner/human_report.h"

#include "report/build_date.h"

namespace l2bi {
namespace {

constexpr std::size_t kLabelWidth = 12;  // "build path" and two spaces

bool IsControl(unsigned char byte) { return byte < 0x20 || (byte >= 0x7F && byte < 0xA0); }

std::string Escaped(unsigned char byte) {
  static const char kHex[] = "0123456789ABCDEF";
  return std::string("\\x") + kHex[byte >> 4] + kHex[byte & 0x0F];
}

// A text read out of a game library: every byte a Latin-1 character, controls escaped.
std::string LibraryText(const std::string& bytes) {
  std::string shown;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    shown += IsControl(byte) ? Escaped(byte) : Latin1ToUtf8(std::string(1, c));
  }
  return shown;
}

// A path or problem as found: already UTF-8 or the file system's own bytes, which pass
// unchanged, except the C0 controls (a name can hold a line feed or an escape).
std::string PlainText(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    shown += byte < 0x20 || byte == 0x7F ? Escaped(byte) : std::string(1, c);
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
  std::string block = PlainText(files.folder) + "\n";

  std::string protocol = facts.protocolVersion ? std::to_string(*facts.protocolVersion) : "none";
  if (facts.protocolText && !facts.protocolText->empty() && *facts.protocolText != protocol) {
    protocol += "  \"" + LibraryText(*facts.protocolText) + "\"";
  }
  Line(block, "protocol", protocol);

  Line(block, "built",
       facts.buildTimestamp ? FormatIsoDate(*facts.buildTimestamp) + "  (time stamp " +
                                  std::to_string(*facts.buildTimestamp) + ")"
                            : std::string("unknown"));
  Line(block, "build path", facts.buildPath ? LibraryText(*facts.buildPath) : "none");
  for (const std::string& problem : facts.problems) Line(block, "problem", PlainText(problem));
  return block;
}

}  // namespace l2bi
