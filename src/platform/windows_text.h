// Text between the scanner's UTF-8 and Windows' UTF-16, and the system's words for an error.
#pragma once

#include <string>

namespace l2bi {

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::wstring WidenUtf8(const std::string& utf8);

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD. `valid` (when given) is set to false
// when the text held one, so that a caller can report such a name instead of using it.
std::string NarrowToUtf8(const std::wstring& wide, bool* valid = nullptr);

// The system's message for an error code, without its trailing period, with the number:
// "Access is denied (Windows error 5)".
std::string WindowsErrorText(unsigned long code);

}  // namespace l2bi
