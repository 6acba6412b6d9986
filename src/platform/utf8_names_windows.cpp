#include "platform/utf8_names.h"

namespace l2bi {

// libarchive keeps names as UTF-16 on Windows and converts them to UTF-8 itself.
struct Utf8Names::Locales {};

Utf8Names::Utf8Names() = default;
Utf8Names::~Utf8Names() = default;
void Utf8Names::Enter() {}
void Utf8Names::Leave() {}

}  // namespace l2bi
