// What the web page calls for the tab as a whole: its state, made once when the page starts;
// the user's own catalogue files, put in force for the tab; a game server's configuration that
// each client is then held against; and the protocol numbers a person asks about. The files
// given are looked through in web_choice.h, and each client is scanned in web_scan.h.
//
// A C interface, because the page's script calls it by name across WebAssembly. No entry
// point of the page lets an exception out (one would reach the script as a bare number; each
// is noexcept): every failure becomes a plain-language sentence, and every sentence the page
// shows comes from them. All texts are UTF-8 and zero-terminated; a text returned by a
// function that takes a WebPage, a WebChoice or a WebScanResult stays valid until the next
// such call on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/built_in_releases.h"
#include "catalogue/release.h"
#include "client/server_verdict.h"  // ServerConfiguration

namespace l2bi {

// The largest library file the page reads. No client library comes near it; a larger file
// is refused before its bytes are read, so that a huge file never stalls the tab.
constexpr std::uint32_t kMaxLibraryFileSize = 256u << 20;

// The tab: the catalogue and the server's configuration in force in it.
struct WebPage {
  std::vector<Release> catalogue = BuiltInReleases();  // in force
  std::size_t builtIn = catalogue.size();
  // The catalogue being made from the files of one hand-over, and each file's name and count.
  std::vector<Release> incoming;
  std::vector<std::pair<std::string, std::size_t>> incomingFiles;
  bool incomingRefused = false;
  std::string catalogueText;
  // The server's configuration each client is held against: none until one is given.
  std::vector<ServerConfiguration> servers;
  std::string serverText;
  std::string answers;  // the number box's last answers
  std::string text;     // the last sentence made on request
};

}  // namespace l2bi

extern "C" {

// ---- The tab

// The tab's state, with the built-in catalogue in force, kept for as long as the page is
// open. Null only when the module has no memory even for that.
l2bi::WebPage* l2bi_open_page() noexcept;

// What the page says when the module has no memory left to make any other sentence.
const char* l2bi_no_memory() noexcept;

// A sentence for a step of the page's own script that failed, with `what` the browser said.
const char* l2bi_page_failure(l2bi::WebPage* page, const char* what) noexcept;

// kMaxLibraryFileSize, the largest catalogue file read (the scanner's) and
// kFileCipherHeaderSize (how many bytes of each file's head the page reads for the cipher),
// for the page's checks before reading.
std::uint32_t l2bi_max_library_file_size() noexcept;
std::uint32_t l2bi_max_catalogue_file_size() noexcept;
std::uint32_t l2bi_file_head_size() noexcept;

// ---- The user's catalogue files

// Starts a new catalogue for the tab: the built-in releases, then those of each file added.
// Nothing changes for the tab until l2bi_end_catalogue.
void l2bi_begin_catalogue(l2bi::WebPage* page) noexcept;

// Adds the releases the catalogue module read from the file `name`: the `size` bytes at
// `records` (ReleaseRecords). False when they are not such records, which the catalogue
// then says.
std::int32_t l2bi_add_catalogue(l2bi::WebPage* page, const char* name, const std::uint8_t* records,
                                std::uint32_t size) noexcept;

// A file the page did not read: larger than l2bi_max_catalogue_file_size when `readError`
// is null or "", or one the browser could not read (`readError` being what it said). The new
// catalogue is then refused.
void l2bi_refuse_catalogue(l2bi::WebPage* page, const char* name, const char* readError) noexcept;

// Puts the new catalogue in force for the tab, unless a file was refused or its records were
// not readable: true when it is in force. Either way l2bi_catalogue_text then says it.
std::int32_t l2bi_end_catalogue(l2bi::WebPage* page) noexcept;

// "In force in this tab: …", or why the catalogue given was not put in force.
const char* l2bi_catalogue_text(const l2bi::WebPage* page) noexcept;

// ---- A server's configuration, and protocol numbers asked about

// The largest configuration file read (the scanner's), for the page's check before reading.
std::uint32_t l2bi_max_server_file_size() noexcept;

// Holds each client scanned from now on against the server's configuration of the file
// `name`, in place of any given before, from what the catalogue module read of it: the `count`
// numbers at `numbers` (l2bi_server_numbers) and `setting` (l2bi_server_setting). 1 when it is
// in force; 0, with none in force, when they are not such a reading. Either way
// l2bi_server_text then says it.
std::int32_t l2bi_set_server(l2bi::WebPage* page, const char* name, const std::uint32_t* numbers,
                             std::uint32_t count, const char* setting) noexcept;

// A configuration file not in force, and none then: one that does not say what its server
// accepts, `fault` being what the catalogue module said of it (l2bi_server_fault); else one
// the page did not read, larger than l2bi_max_server_file_size when `readError` is null or "",
// or one the browser could not read (`readError` being what it said).
void l2bi_refuse_server(l2bi::WebPage* page, const char* name, const char* readError,
                        const char* fault) noexcept;

// "Each client is held against Server.ini:68 AllowedProtocolRevisions = 148;152.", or why the
// configuration given is not in force; "" before one is given.
const char* l2bi_server_text(const l2bi::WebPage* page) noexcept;

// The catalogue's releases of each protocol number in `text`, as the number box shows them
// (ProtocolAnswersJson), from the catalogue in force in the tab.
const char* l2bi_answer_protocols(l2bi::WebPage* page, const char* text) noexcept;

}  // extern "C"
