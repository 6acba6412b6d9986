#include "platform/utf8_names.h"

#include <locale.h>

namespace l2bi {

struct Utf8Names::Locales {
  locale_t utf8 = static_cast<locale_t>(nullptr);
  locale_t previous = static_cast<locale_t>(nullptr);
};

Utf8Names::Utf8Names() = default;

Utf8Names::~Utf8Names() {
  if (locales_ && locales_->utf8 != static_cast<locale_t>(nullptr)) freelocale(locales_->utf8);
}

void Utf8Names::Enter() {
  if (!locales_) locales_ = std::make_unique<Locales>();
  if (locales_->utf8 == static_cast<locale_t>(nullptr)) {
    locales_->utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  }
  if (locales_->utf8 != static_cast<locale_t>(nullptr)) {
    locales_->previous = uselocale(locales_->utf8);
  }
}

void Utf8Names::Leave() {
  if (!locales_ || locales_->previous == static_cast<locale_t>(nullptr)) return;
  uselocale(locales_->previous);
  locales_->previous = static_cast<locale_t>(nullptr);
}

}  // namespace l2bi
