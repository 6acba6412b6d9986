// What the web page calls: the choice of a client's libraries among the files a person
// dropped, by the scanner's rules, and of the files whose heads tell their cipher; the scan
// of those libraries, as bytes the page read with the browser's file API, by the same code
// as the scanner; the release it is, from the built-in catalogue; and the results the page
// shows and offers. A C interface, because the page's script calls it by name across
// WebAssembly.
//
// A scan is made in steps, so that the page shows the release as soon as the libraries are
// read while the slower parts are still on their way: l2bi_scan reads the libraries;
// l2bi_set_digests adds their SHA-256 digests (copying every byte into the browser's Web
// Crypto costs the tab about as much as reading them); l2bi_count_file_heads adds the
// file cipher of the other files (each a separate read for the browser, so that a full
// system folder takes longest); and l2bi_make_results makes, from what has been added so
// far, what the page shows and offers, and is called after each step.
//
// No entry point lets an exception out (one would reach the script as a bare number; each is
// noexcept): every failure becomes a plain-language sentence in the answer. All texts are
// UTF-8.
#pragma once

#include <cstdint>

namespace l2bi {

// The largest library file the page reads. No client library comes near it; a larger file
// is refused before its bytes are read, so that a huge file never stalls the tab.
constexpr std::uint32_t kMaxLibraryFileSize = 256u << 20;

// The libraries chosen among dropped files, owned by the page until it hands them back to
// l2bi_free_choice.
struct WebChoice;

// One scan's results, owned by the page until it hands them back to l2bi_free_result.
struct WebScanResult;

}  // namespace l2bi

extern "C" {

// kMaxLibraryFileSize, for the page's check before reading.
std::uint32_t l2bi_max_library_file_size() noexcept;

// kFileCipherHeaderSize: how many bytes of each file's head the page reads for the cipher.
std::uint32_t l2bi_file_head_size() noexcept;

// Chooses the client among the dropped files: `size` bytes at `paths` hold each file's path
// relative to what was dropped ('/'-separated, as the browser gives it), each followed by a
// zero byte. The engine is Engine.dll and the core Core.dll beside it, in any case, as the
// scanner finds them (ChooseDroppedClient). Null only when the tab has no memory left even
// for the answer.
l2bi::WebChoice* l2bi_choose_client(const char* paths, std::uint32_t size) noexcept;

// Why there is no client to scan, as a sentence for the page ("No Engine.dll among the 3
// files given: …"), or "" when there is one.
const char* l2bi_choice_error(const l2bi::WebChoice* choice) noexcept;

// The indexes, among the paths given, of the engine and of the core; -1 for none. The
// engine is -1 exactly when l2bi_choice_error is not "".
std::int32_t l2bi_choice_engine(const l2bi::WebChoice* choice) noexcept;
std::int32_t l2bi_choice_core(const l2bi::WebChoice* choice) noexcept;

// The files whose first kFileCipherHeaderSize (28) bytes the page reads for the file cipher
// (CipherHeadFiles): how many, and the index among the paths given of the `i`th of them
// (-1 when `i` is not below the count). None when there is no client.
std::uint32_t l2bi_choice_head_count(const l2bi::WebChoice* choice) noexcept;
std::int32_t l2bi_choice_head(const l2bi::WebChoice* choice, std::uint32_t i) noexcept;

void l2bi_free_choice(l2bi::WebChoice* choice) noexcept;

// Scans the client of `choice`, which must have an engine. Each library is given either as
// `size` bytes at `data` or, when `readError` is not "", by the reason the page could not
// read it ("is larger than 256 MiB"); the core's arguments are ignored when the choice has
// no core. `engineData` and `coreData` come from malloc (or are null) and become the scan's:
// it frees them as soon as it has read them, so that their memory serves the results. The
// libraries' own heads count towards the file cipher. The result shows nothing until
// l2bi_make_results. Null only when the tab has no memory left even for the answer.
l2bi::WebScanResult* l2bi_scan(const l2bi::WebChoice* choice,
                               std::uint8_t* engineData, std::uint32_t engineSize,
                               const char* engineReadError,
                               std::uint8_t* coreData, std::uint32_t coreSize,
                               const char* coreReadError) noexcept;

// Adds the SHA-256 digests of the two libraries, each 64 lower-case hex digits, or null or
// "" where there is none (a library that could not be hashed). Until this is called, or when
// `withHashes` is 0 (the browser gives the page no Web Crypto), the results have no "sha256"
// members, as the scanner's without --hash. A digest is kept only for a library whose bytes
// the scan read, as the scanner keeps one only for a file it hashed; the engine's is
// matched against the catalogue's.
void l2bi_set_digests(l2bi::WebScanResult* result, std::int32_t withHashes,
                      const char* engineSha256, const char* coreSha256) noexcept;

// Adds to the file cipher the heads of the files the choice named (l2bi_choice_head), as
// `size` bytes at `heads` in the form CountCipherHeads reads.
void l2bi_count_file_heads(l2bi::WebScanResult* result, const std::uint8_t* heads,
                           std::uint32_t size) noexcept;

// Makes the results from what the steps have added so far: the answer (from the built-in
// catalogue, the folder's name and the engine's digest), info.txt (once) and what the page
// shows, which says what is still on its way: the digests when `digestsPending` is not 0,
// and the heads of `headsPending` files. When nothing is pending, also the JSON line and the
// catalogue entry, each made once. Does nothing when the scan failed.
void l2bi_make_results(l2bi::WebScanResult* result, std::int32_t digestsPending,
                       std::uint32_t headsPending) noexcept;

// The client as the page shows it (ShownClientJson), zero-terminated; "" before
// l2bi_make_results and when not even that could be made, and then l2bi_result_problem says
// why.
const char* l2bi_result_shown(const l2bi::WebScanResult* result) noexcept;

// A sentence about a step that failed ("This tab ran out of memory making the JSON line:
// …"), or "" when every step succeeded. What the failed step would have made is missing;
// the rest is complete.
const char* l2bi_result_problem(const l2bi::WebScanResult* result) noexcept;

// The scanner's JSON line for this client, without a line end, and its size in bytes;
// null and 0 before l2bi_make_results was called `complete`, and when it could not be made.
const std::uint8_t* l2bi_result_json(const l2bi::WebScanResult* result) noexcept;
std::uint32_t l2bi_result_json_size(const l2bi::WebScanResult* result) noexcept;

// The exact bytes the exe would write to info.txt, and their count; null and 0 when it
// would write none, or when they could not be made (see l2bi_result_problem).
const std::uint8_t* l2bi_result_info_txt(const l2bi::WebScanResult* result) noexcept;
std::uint32_t l2bi_result_info_txt_size(const l2bi::WebScanResult* result) noexcept;

// A catalogue entry for this client with every fact read (DraftEntry), to fill in and add, and
// its size in bytes; null and 0 until nothing is pending, and when it could not be made.
const std::uint8_t* l2bi_result_draft_entry(const l2bi::WebScanResult* result) noexcept;
std::uint32_t l2bi_result_draft_entry_size(const l2bi::WebScanResult* result) noexcept;

void l2bi_free_result(l2bi::WebScanResult* result) noexcept;

}  // extern "C"
