// What the web page shows and offers of one client's scan (web_scan.h), made from what its
// steps have added so far. Entry points as web_page.h says.
#pragma once

#include <cstdint>

#include "web/web_scan.h"

extern "C" {

// Makes the results from what the steps have added so far: the answer, info.txt (once) and
// what the page shows, which says what is still on its way: the digests when
// `digestsPending` is not 0, and the heads of `headsPending` files. When nothing is pending,
// also the JSON line and the catalogue entry, each made once. Does nothing when the scan
// failed.
void l2bi_make_results(l2bi::WebScanResult* result, std::int32_t digestsPending,
                       std::uint32_t headsPending) noexcept;

// The client as the page shows it (ShownClientJson); "" before l2bi_make_results and when
// not even that could be made, and then l2bi_result_problem says why.
const char* l2bi_result_shown(const l2bi::WebScanResult* result) noexcept;

// A sentence about a step that failed ("This tab ran out of memory making the JSON line:
// …"), or "" when every step succeeded. What the failed step would have made is missing;
// the rest is complete.
const char* l2bi_result_problem(const l2bi::WebScanResult* result) noexcept;

// The scanner's JSON line for this client, without a line end, and its size in bytes; null
// and 0 until l2bi_make_results was called with nothing pending, and when it could not be
// made.
const std::uint8_t* l2bi_result_json(const l2bi::WebScanResult* result) noexcept;
std::uint32_t l2bi_result_json_size(const l2bi::WebScanResult* result) noexcept;

// The exact bytes the exe would write to info.txt, and their count; null and 0 when it
// would write none, or when they could not be made (see l2bi_result_problem).
const std::uint8_t* l2bi_result_info_txt(const l2bi::WebScanResult* result) noexcept;
std::uint32_t l2bi_result_info_txt_size(const l2bi::WebScanResult* result) noexcept;

// The text l2buildinfo-scan --draft-entry prints for this client (DraftEntryText), and its
// size in bytes; null and 0 until nothing is pending, and when it could not be made.
const std::uint8_t* l2bi_result_draft_entry(const l2bi::WebScanResult* result) noexcept;
std::uint32_t l2bi_result_draft_entry_size(const l2bi::WebScanResult* result) noexcept;

}  // extern "C"
