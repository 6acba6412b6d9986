// What the web page calls: one client's libraries, as bytes the page read with the browser's
// file API, scanned by the same code as the scanner, and the results the page shows and
// offers. A C interface, because the page's script calls it by name across WebAssembly.
#pragma once

#include <cstdint>

namespace l2bi {

// The largest library file the page reads. No client library comes near it; a larger file
// is refused before its bytes are read, so that a huge file never stalls the tab.
constexpr std::uint32_t kMaxLibraryFileSize = 256u << 20;

// One scan's results, owned by the page until it hands them back to l2bi_free_result.
struct WebScanResult;

}  // namespace l2bi

extern "C" {

// kMaxLibraryFileSize, for the page's check before reading.
std::uint32_t l2bi_max_library_file_size();

// Scans one client. Each library is given by the name that messages use (the file's name),
// the path that the JSON line shows (as dropped, within a dropped folder), and either its
// `size` bytes at `data` or, when `readError` is not empty, the reason the page could not
// read it ("is larger than 256 MiB"). A null `coreName` means the client has no core
// library. `folder` is the dropped folder that holds the libraries, empty for loose files.
// All texts are UTF-8 and zero-terminated. Never null.
l2bi::WebScanResult* l2bi_scan(const char* folder,
                               const char* engineName, const char* enginePath,
                               const std::uint8_t* engineData, std::uint32_t engineSize,
                               const char* engineReadError,
                               const char* coreName, const char* corePath,
                               const std::uint8_t* coreData, std::uint32_t coreSize,
                               const char* coreReadError);

// The scanner's JSON line for this client, zero-terminated.
const char* l2bi_result_json(const l2bi::WebScanResult* result);

// The exact bytes the exe would write to info.txt, and their count; null and 0 when it
// would write none.
const std::uint8_t* l2bi_result_info_txt(const l2bi::WebScanResult* result);
std::uint32_t l2bi_result_info_txt_size(const l2bi::WebScanResult* result);

void l2bi_free_result(l2bi::WebScanResult* result);

}  // extern "C"
