#include "scanner/terminal_text.h"

#include "client/client_json.h"

namespace l2bi {

std::string ShownText(const std::string& text, TextSource source) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  const auto escape = [&shown](unsigned char byte) {
    shown += '\\';
    shown += 'x';
    shown += kHex[byte >> 4];
    shown += kHex[byte & 0x0F];
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    // In a library text 0x80-0x9F are the C1 controls; in UTF-8 they are parts of characters,
    // and the C1 controls are C2 80 to C2 9F, which some terminals obey as well.
    const bool control = byte < 0x20 || byte == 0x7F ||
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
      shown += Latin1ToUtf8(std::string(1, c));
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace l2bi
