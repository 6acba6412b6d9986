#include "web/catalogue_reading.h"

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue_check.h"
#include "catalogue/catalogue_file.h"
#include "catalogue/release.h"
#include "report/plain_text.h"
#include "web/guarded_step.h"
#include "web/release_records.h"

namespace l2bi {

struct WebCatalogueReading {
  std::string error;
  std::string warnings;
  std::optional<std::string> records;
  StepProblem problem;
};

}  // namespace l2bi

l2bi::WebCatalogueReading* l2bi_read_catalogue(const char* text, std::uint32_t size,
                                               const char* name) noexcept {
  auto* reading = new (std::nothrow) l2bi::WebCatalogueReading;
  if (reading == nullptr) return nullptr;
  l2bi::RunGuarded("reading the catalogue", reading->problem, [&] {
    const std::string fileName = name == nullptr ? std::string() : std::string(name);
    std::vector<l2bi::Release> releases;
    if (l2bi::ParseCatalogue(text == nullptr ? std::string() : std::string(text, size), fileName,
                             &releases, &reading->error)) {
      reading->records = l2bi::ReleaseRecords(releases);
      // Used all the same, as the scanner uses it, but not without a word.
      for (const std::string& fault : l2bi::CheckCatalogue(std::string(text, size), fileName)) {
        reading->warnings += l2bi::ShownText(fault, l2bi::TextSource::kSystem) + '\n';
      }
    } else {
      // Shown as the scanner shows it on standard error.
      reading->error = l2bi::ShownText(reading->error, l2bi::TextSource::kSystem);
    }
  });
  return reading;
}

const char* l2bi_catalogue_error(const l2bi::WebCatalogueReading* reading) noexcept {
  return reading->problem.empty() ? reading->error.c_str() : reading->problem.text();
}

const char* l2bi_catalogue_warnings(const l2bi::WebCatalogueReading* reading) noexcept {
  return reading->problem.empty() ? reading->warnings.c_str() : "";
}

const char* l2bi_catalogue_warning_lead() noexcept {
  return "In force, but not checked: these entries break rules that l2buildinfo-scan "
         "--check-catalogue holds a catalogue to. Mend them before you rely on what they say.";
}

const std::uint8_t* l2bi_catalogue_records(const l2bi::WebCatalogueReading* reading) noexcept {
  return reading->records ? reinterpret_cast<const std::uint8_t*>(reading->records->data())
                          : nullptr;
}

std::uint32_t l2bi_catalogue_records_size(const l2bi::WebCatalogueReading* reading) noexcept {
  return reading->records ? static_cast<std::uint32_t>(reading->records->size()) : 0;
}

void l2bi_free_catalogue_reading(l2bi::WebCatalogueReading* reading) noexcept { delete reading; }
