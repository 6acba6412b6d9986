// What the page's catalogue module calls: a user's releases.toml read by the scanner's own
// reader (ParseCatalogue), and the releases it holds handed on to the main module as
// ReleaseRecords. A module of its own, loaded only when a person gives the page such a file,
// so that the page's first load carries no TOML reader. A C interface, called by name from
// the page's script; nothing thrown leaves it.
#pragma once

#include <cstdint>

namespace l2bi {

// One file's reading, owned by the page until it hands it back.
struct WebCatalogueReading;

}  // namespace l2bi

extern "C" {

// Reads the `size` bytes at `text` as the catalogue file `name` (as the page names it in its
// messages). Null only when the module has no memory even for the answer.
l2bi::WebCatalogueReading* l2bi_read_catalogue(const char* text, std::uint32_t size,
                                               const char* name) noexcept;

// What is wrong with the file, one line "FILE:LINE: what is wrong" as the scanner says it,
// or "" when its releases were read.
const char* l2bi_catalogue_error(const l2bi::WebCatalogueReading* reading) noexcept;

// Each rule of the catalogue's that the file breaks though its releases were read, one line
// "FILE:LINE: what is wrong" each as l2buildinfo-scan --check-catalogue says it (controls and
// direction controls written out), each ended by a line feed; "" when it breaks none. The
// releases are used all the same, as the scanner uses them; the page shows these lines under
// l2bi_catalogue_warning_lead().
const char* l2bi_catalogue_warnings(const l2bi::WebCatalogueReading* reading) noexcept;
const char* l2bi_catalogue_warning_lead() noexcept;

// The releases read, as ReleaseRecords, and their size in bytes; null and 0 on an error.
const std::uint8_t* l2bi_catalogue_records(const l2bi::WebCatalogueReading* reading) noexcept;
std::uint32_t l2bi_catalogue_records_size(const l2bi::WebCatalogueReading* reading) noexcept;

void l2bi_free_catalogue_reading(l2bi::WebCatalogueReading* reading) noexcept;

}  // extern "C"
