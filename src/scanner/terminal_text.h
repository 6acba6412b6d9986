// How the scanner shows text on a terminal: its output for people and every message on
// standard error. Nothing in a path, a library or a system message can steer the terminal.
#pragma once

#include <string>

namespace l2bi {

// Where a text's bytes come from, which decides how they are shown.
enum class TextSource {
  kLibrary,  // read out of a game library: every byte a Latin-1 character
  kSystem,   // a path, problem or message: UTF-8 or the file system's own bytes
};

// `text` with every control character written as \xHH (a name can hold a line feed or an
// escape; a library text can hold anything): C0, DEL and the C1 controls, which a library
// text holds as single bytes 0x80-0x9F and a system text as their UTF-8 (C2 80 to C2 9F,
// both bytes written so). Library bytes otherwise become the UTF-8 of the Latin-1 character
// of the same number; system bytes pass unchanged.
std::string ShownText(const std::string& text, TextSource source);

}  // namespace l2bi
