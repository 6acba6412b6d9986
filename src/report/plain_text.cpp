#include "report/plain_text.h"

#include <utility>

namespace l2bi {
namespace {

constexpr char kUpperDigits[] = "0123456789ABCDEF";
constexpr char kLowerDigits[] = "0123456789abcdef";

}  // namespace

std::string HexNumber(std::uint32_t value, int digits) {
  std::string text = "0x";
  for (int d = digits - 1; d >= 0; --d) text.push_back(kUpperDigits[(value >> (4 * d)) & 0xF]);
  return text;
}

std::string HexBytes(const std::uint8_t* bytes, std::size_t size) {
  std::string text;
  text.reserve(2 * size);
  for (std::size_t i = 0; i < size; ++i) {
    text.push_back(kLowerDigits[bytes[i] >> 4]);
    text.push_back(kLowerDigits[bytes[i] & 0x0F]);
  }
  return text;
}

std::string AsciiLowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool IsLowerHex(std::string_view text, std::size_t count) {
  if (text.size() != count) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool IsControlByte(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

void AppendEscapedByte(std::string& out, unsigned char byte) {
  out += '\\';
  out += 'x';
  out += kUpperDigits[byte >> 4];
  out += kUpperDigits[byte & 0x0F];
}

std::string EscapeControls(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsControlByte(byte)) {
      AppendEscapedByte(shown, byte);
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  // Runs of ASCII, the usual case, go over whole; each byte above 0x7F becomes two.
  std::size_t from = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x80) continue;
    text.append(bytes.substr(from, at - from));
    text.push_back(static_cast<char>(0xC0 | byte >> 6));
    text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    from = at + 1;
  }
  text.append(bytes.substr(from));
  return text;
}

std::size_t BidiControlLength(std::string_view text, std::size_t at) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (at + 1 < text.size() && byte(at) == 0xD8 && byte(at + 1) == 0x9C) return 2;  // U+061C
  if (at + 2 >= text.size() || byte(at) != 0xE2) return 0;
  const unsigned char second = byte(at + 1);
  const unsigned char third = byte(at + 2);
  if (second == 0x80 && (third == 0x8E || third == 0x8F)) return 3;  // U+200E, U+200F
  if (second == 0x80 && third >= 0xAA && third <= 0xAE) return 3;    // U+202A to U+202E
  if (second == 0x81 && third >= 0xA6 && third <= 0xA9) return 3;    // U+2066 to U+2069
  return 0;
}

namespace {

// What ShownText makes of each byte of `text`, handed to `out` in order: Escaped(byte) for a
// byte written as \xHH, Latin1(c) for a library byte above 0x7F written as its character,
// Kept(c) for a byte passed through. ShownText and ShownLength both walk a text with it, so
// that a length always matches its text.
template <typename Out>
void Show(std::string_view text, TextSource source, Out& out) {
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
    const std::size_t bidi = source == TextSource::kSystem ? BidiControlLength(text, i) : 0;
    if (control) {
      out.Escaped(byte);
    } else if (utf8Control) {
      out.Escaped(byte);
      out.Escaped(static_cast<unsigned char>(text[++i]));
    } else if (bidi != 0) {
      // A direction control would reorder what follows it on screen: "a/\u202Egnp.exe"
      // reads as "a/exe.png". Each of its bytes is written out.
      for (std::size_t k = 0; k < bidi; ++k) out.Escaped(static_cast<unsigned char>(text[i + k]));
      i += bidi - 1;
    } else if (source == TextSource::kLibrary && byte >= 0x80) {
      out.Latin1(c);
    } else {
      out.Kept(c);
    }
  }
}

}  // namespace

std::string ShownText(std::string_view text, TextSource source) {
  struct Writer {
    std::string shown;
    void Escaped(unsigned char byte) { AppendEscapedByte(shown, byte); }
    void Latin1(char c) { shown += Latin1ToUtf8(std::string_view(&c, 1)); }
    void Kept(char c) { shown += c; }
  } out;
  out.shown.reserve(text.size());
  Show(text, source, out);
  return std::move(out.shown);
}

std::size_t ShownLength(std::string_view text, TextSource source) {
  struct Counter {
    std::size_t characters = 0;
    void Escaped(unsigned char) { characters += 4; }  // "\xHH"
    void Latin1(char) { ++characters; }
    // A byte 10xxxxxx continues the character before it.
    void Kept(char c) { characters += (static_cast<unsigned char>(c) & 0xC0) == 0x80 ? 0 : 1; }
  } out;
  Show(text, source, out);
  return out.characters;
}

}  // namespace l2bi
