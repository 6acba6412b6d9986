// Bytes as the program writes them for people and scripts: hexadecimal digits, control
// characters escaped, and library bytes, which have no known code page, as characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace l2bi {

// "0x" and `digits` upper-case hexadecimal digits of `value`: HexNumber(0x14C, 4) is "0x014C".
std::string HexNumber(std::uint32_t value, int digits);

// Two lower-case hexadecimal digits per byte, in order, with nothing between them.
std::string HexBytes(const std::uint8_t* bytes, std::size_t size);

// `text` with the ASCII letters A to Z in lower case; every other byte unchanged.
std::string AsciiLowerCase(std::string text);

// True when `text` is exactly `count` lower-case hexadecimal digits.
bool IsLowerHex(std::string_view text, std::size_t count);

// The C0 controls and DEL: bytes that move a terminal's cursor or end a line.
bool IsControlByte(unsigned char byte);

// Appends `byte` written as \xHH, with upper-case digits.
void AppendEscapedByte(std::string& out, unsigned char byte);

// `text` with each C0 control and DEL written as \xHH, so that it stays one line and cannot
// steer a terminal; every other byte unchanged.
std::string EscapeControls(std::string_view text);

// Each byte of `bytes` as the Unicode character of the same number, in UTF-8: library texts
// have no known code page, and this loses nothing.
std::string Latin1ToUtf8(std::string_view bytes);

// How many bytes the UTF-8 of a bidirectional control takes at `at` in `text`, or 0 where
// none begins there: the embeddings and overrides U+202A to U+202E, the isolates U+2066 to
// U+2069, the marks U+200E and U+200F and the Arabic letter mark U+061C, which reorder the
// text around them when it is shown.
std::size_t BidiControlLength(std::string_view text, std::size_t at);

// Where a text's bytes come from, which decides how it is shown to people.
enum class TextSource {
  kLibrary,  // read out of a game library: every byte a Latin-1 character
  kSystem,   // a path, problem or message: UTF-8 or the file system's own bytes
};

// `text` for a terminal or a page, with every control character written as \xHH (a name can
// hold a line feed or an escape; a library text can hold anything): C0, DEL and the C1
// controls, which a library text holds as single bytes 0x80-0x9F and a system text as their
// UTF-8 (C2 80 to C2 9F, both bytes written so). In a system text each byte of a
// bidirectional control (see BidiControlLength) is written so too, so that the text reads in
// the order of its bytes; a library byte is never one. Library bytes otherwise become the
// UTF-8 of the Latin-1 character of the same number; system bytes pass unchanged. Showing a
// shown text again changes nothing.
std::string ShownText(std::string_view text, TextSource source);

// How many characters ShownText(text, source) has (each byte of its UTF-8 that does not
// continue a character starts one), counted without writing it out: a text may be hundreds of
// megabytes long.
std::size_t ShownLength(std::string_view text, TextSource source);

}  // namespace l2bi
