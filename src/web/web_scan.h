// What the web page calls to scan one client: its libraries, from bytes the page read with the
// browser's file API, by the same code as the scanner, and answered against the catalogue in
// force in the tab. Entry points as web_page.h says.
//
// The page reads its clients one at a time, and each scan is made in steps, so that the page
// shows the release as soon as the libraries are read while the slower parts are still on
// their way: l2bi_scan reads the libraries; l2bi_set_digests adds their SHA-256 digests
// (copying every byte into the browser's Web Crypto costs the tab about as much as reading
// them); l2bi_count_file_heads adds the file cipher of the other files (each a separate read
// for the browser, so that a full system folder takes longest); and l2bi_make_results
// (scan_results.h) makes, from what has been added so far, what the page shows and offers, and
// is called after each step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/release.h"
#include "client/client_answer.h"
#include "client/client_facts.h"
#include "client/server_verdict.h"  // ServerConfiguration
#include "web/archived_client_record.h"
#include "web/guarded_step.h"
#include "web/shown_client.h"
#include "web/web_choice.h"
#include "web/web_page.h"

namespace l2bi {

// One library as the page handed it over.
struct GivenLibrary {
  bool given = false;
  bool read = false;  // the page has its bytes, as file number `file`
  std::uint32_t file = 0;
  std::uint32_t size = 0;
  std::string readError;  // why it was not read, after its name
};

// One client's scan and its results, owned by the page until it hands them back to
// l2bi_free_result.
struct WebScanResult {
  // What the steps gather. The answer points into the catalogue.
  std::string claimPath;  // the path whose names may make a folder claim
  std::string engineName, coreName;  // the libraries' file names, for sentences about them
  // For a client found inside an archive, what the archive told of it.
  std::optional<ArchivedClientRecord> archived;
  bool scanned = false;
  // The scan read the library's bytes (LibraryWasRead): only then is its digest kept.
  bool engineRead = false;
  bool coreRead = false;
  bool withHashes = false;
  GivenLibrary engine, core;
  std::uint32_t headFiles = 0;  // the files besides the libraries whose heads the page reads
  ClientFiles files;
  ClientFacts facts;
  // The facts with their long texts cut, made once after the scan (CutLongTexts), and what
  // the cut took.
  ShownFacts shownFacts;
  std::vector<Release> catalogue;
  std::vector<ServerConfiguration> servers;  // in force when the scan began
  ClientAnswer answer;

  // What they make (scan_results.h).
  std::string shown;
  bool infoTxtTried = false;
  std::optional<std::string> infoTxt;
  bool finalTried = false;  // the JSON line and the draft entry, made once when all is in
  std::optional<std::string> jsonLine;
  std::optional<std::string> draftEntry;
  StepProblem problem;
};

}  // namespace l2bi

extern "C" {

// A scan of client `client` of `choice`, to be answered against the catalogue in force in
// `page` now. Nothing is read until the libraries are given and l2bi_scan is called. Null only
// when the tab has no memory left even for the answer.
l2bi::WebScanResult* l2bi_new_scan(const l2bi::WebPage* page, const l2bi::WebChoice* choice,
                                   std::uint32_t client) noexcept;

// A scan of a client that the archive module found inside an archive, to be answered against
// the catalogue in force in `page` now: the `size` bytes at `record` (ArchivedClientRecord)
// say where it is and what its folder in the archive gave. A library the archive gave no bytes
// for is taken as not read, for the reason the record gives; the page gives the others, whose
// bytes the archive module unpacked, as files it read (l2bi_give_library, state 0). It is then
// answered as a client given as files, but that its folder was read whole: its cipher counts
// and its problems came with it, and what it lacks is said as the scanner says it. Null only
// when the tab has no memory left even for the answer.
l2bi::WebScanResult* l2bi_new_archived_scan(const l2bi::WebPage* page, const std::uint8_t* record,
                                            std::uint32_t size) noexcept;

// What became of the client's engine (`library` 0) or core (1) when the page read it:
//   state 0, read: its `size` bytes are the page's file number `file` (l2bi_read_page_file),
//     which the page keeps until l2bi_scan returns;
//   state 1, not read: its size, `size`, is above l2bi_max_library_file_size;
//   state 2, not read: the browser could not read it, and said `readError`.
// A library the choice does not have (a client without a core) is never given.
void l2bi_give_library(l2bi::WebScanResult* result, std::int32_t library, std::int32_t state,
                       std::uint32_t file, double size, const char* readError) noexcept;

// Scans the libraries given; the libraries' own heads count towards the file cipher. The
// result shows nothing until l2bi_make_results.
void l2bi_scan(l2bi::WebScanResult* result) noexcept;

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

void l2bi_free_result(l2bi::WebScanResult* result) noexcept;

}  // extern "C"
