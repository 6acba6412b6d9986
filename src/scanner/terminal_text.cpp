#include "scanner/terminal_text.h"

#include "report/plain_text.h"

namespace l2bi {

std::string ShownText(const std::string& text, TextSource source) {
  std::string shown;
  shown.reserve(text.size());
  const auto escape = [&shown](unsigned char byte) { AppendEscapedByte(shown, byte); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    // In a library text 0x80-0x9F are the C1 controls; in UTF-8 they are parts of characters,
    // and the C1 controls are C2 80 to C2 9F, which some terminals obey as well.
    const bool control = IsControlByte(byte) ||
                         (source == TextSource::kLibrary && byte >= 0x80 && byte < 0xA0);
    const bool utf8Control = source == TextSource::kSystem && byte == 0xC2 &&
                             i + 1 < text.size() &&
                             static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                             static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (control) {
      escape(byte);
    } else if (utf8Control) {
      escape(byte);
      escape(static_cast<unsigned char>(text[++i]));
    } else if (source == TextSource::kLibrary && byte >= 0x80) {
      shown += Latin1ToUtf8(std::string_view(&c, 1));
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace l2bi
