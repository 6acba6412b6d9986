// What the web page calls: the clients among the files a person gave it, found by the
// scanner's rules, and for each the files whose heads tell their cipher; the user's own
// catalogue files, put in force for the tab; the scan of each client's libraries, from bytes
// the page read with the browser's file API, by the same code as the scanner; its answer
// against the catalogue in force; and the results the page shows and offers. A C interface,
// because the page's script calls it by name across WebAssembly.
//
// The page reads its clients one at a time, and each scan is made in steps, so that the page
// shows the release as soon as the libraries are read while the slower parts are still on
// their way: l2bi_scan reads the libraries; l2bi_set_digests adds their SHA-256 digests
// (copying every byte into the browser's Web Crypto costs the tab about as much as reading
// them); l2bi_count_file_heads adds the file cipher of the other files (each a separate read
// for the browser, so that a full system folder takes longest); and l2bi_make_results makes,
// from what has been added so far, what the page shows and offers, and is called after each
// step.
//
// No entry point lets an exception out (one would reach the script as a bare number; each is
// noexcept): every failure becomes a plain-language sentence. Every sentence the page shows
// comes from here. All texts are UTF-8 and zero-terminated; a text returned by a function
// that takes a WebPage or a WebChoice stays valid until the next such call on it.
#pragma once

#include <cstdint>

namespace l2bi {

// The largest library file the page reads. No client library comes near it; a larger file
// is refused before its bytes are read, so that a huge file never stalls the tab.
constexpr std::uint32_t kMaxLibraryFileSize = 256u << 20;

// The tab: the catalogue in force in it. Made once, when the page starts.
struct WebPage;

// The clients and catalogue files among files a person gave, owned by the page until it
// hands them back to l2bi_free_choice.
struct WebChoice;

// One client's scan and its results, owned by the page until it hands them back to
// l2bi_free_result.
struct WebScanResult;

}  // namespace l2bi

extern "C" {

// ---- The tab

// The tab's state, with the built-in catalogue in force. Null only when the module has no
// memory even for that.
l2bi::WebPage* l2bi_open_page() noexcept;
void l2bi_free_page(l2bi::WebPage* page) noexcept;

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
// is null or "" (`size` being its size), or one the browser could not read (`readError`
// being what it said). The new catalogue is then refused.
void l2bi_refuse_catalogue(l2bi::WebPage* page, const char* name, double size,
                           const char* readError) noexcept;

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

// ---- The files given

// Looks through the files given: `size` bytes at `paths` hold each file's path relative to
// what was given ('/'-separated, as the browser gives it), each followed by a zero byte. Its
// clients are the folders that hold Engine.dll in some case, in the scanner's order
// (DroppedClients); its catalogue files the files given on their own (not inside a folder)
// whose names end in ".toml" in any case; the other files given on their own, but the
// libraries, may be archives, which libarchive tells (l2bi_choice_give_kind). Null only when
// the tab has no memory left even for the answer.
l2bi::WebChoice* l2bi_choose(const char* paths, std::uint32_t size) noexcept;

// The files given on their own that may be archives: how many, and the index among the paths
// of the `i`th (-1 when `i` is not below the count). The page asks the archive module of each
// (l2bi_recognise_archive) and gives its answer to l2bi_choice_give_kind.
std::uint32_t l2bi_choice_probe_count(const l2bi::WebChoice* choice) noexcept;
std::int32_t l2bi_choice_probe(const l2bi::WebChoice* choice, std::uint32_t i) noexcept;

// What the `i`th such file is, as l2bi_archive_kind says (the scanner's decision for a file
// named as a PATH), with `what` the archive module's sentence for a file that is neither:
//   1: an archive, whatever the file is called, whose clients are read among the others;
//   2: a Windows library; given alone, it is read as a client's engine, as the scanner reads
//      one named as a PATH; beside other files it is none of the client's;
//   0: neither; given alone, l2bi_choice_error then says what it is, in the scanner's words;
//  -1: unanswered (the archive module had no memory even for its answer): read as an archive,
//      whose reading says what stopped it.
void l2bi_choice_give_kind(l2bi::WebChoice* choice, std::uint32_t i, std::int32_t kind,
                           const char* what) noexcept;

// Why there is nothing to read ("No Engine.dll among the 3 files given: …"), or "" when
// there is a client, an archive or a catalogue file.
const char* l2bi_choice_error(const l2bi::WebChoice* choice) noexcept;

// The catalogue files, in the order given: how many, and the index among the paths of the
// `i`th (-1 when `i` is not below the count).
std::uint32_t l2bi_choice_catalogue_count(const l2bi::WebChoice* choice) noexcept;
std::int32_t l2bi_choice_catalogue(const l2bi::WebChoice* choice, std::uint32_t i) noexcept;

// How many clients there are, and for client `client` the indexes among the paths of its
// engine and core (-1 for none, and for a client that is not there).
std::uint32_t l2bi_choice_client_count(const l2bi::WebChoice* choice) noexcept;
std::int32_t l2bi_choice_engine(const l2bi::WebChoice* choice, std::uint32_t client) noexcept;
std::int32_t l2bi_choice_core(const l2bi::WebChoice* choice, std::uint32_t client) noexcept;

// What the page reads, in the scanner's order: each client given as files, and each archive
// where the scanner given the same things would come to it (FolderBefore, its path as a
// folder's). How many, and for item `item` the client it is (-1 for an archive, and for an
// item that is not there) or the index among the paths of the archive it is (-1 for a client).
std::uint32_t l2bi_choice_item_count(const l2bi::WebChoice* choice) noexcept;
std::int32_t l2bi_choice_item_client(const l2bi::WebChoice* choice, std::uint32_t item) noexcept;
std::int32_t l2bi_choice_item_archive(const l2bi::WebChoice* choice, std::uint32_t item) noexcept;

// 1 when the page shows what it reads as a list: there are several items, or an archive,
// whose clients and own problems are each a line of the list.
std::int32_t l2bi_choice_listed(const l2bi::WebChoice* choice) noexcept;

// The files whose first kFileCipherHeaderSize (28) bytes the page reads for the client's
// file cipher (CipherHeadFiles): how many, and the index among the paths of the `i`th (-1
// when `i` is not below the count).
std::uint32_t l2bi_choice_head_count(const l2bi::WebChoice* choice, std::uint32_t client) noexcept;
std::int32_t l2bi_choice_head(const l2bi::WebChoice* choice, std::uint32_t client,
                              std::uint32_t i) noexcept;

// What the page says while it reads item `item`: "Reading Engine.dll and Core.dll…", or
// "Reading client 3 of 60: …" when there are several clients and no archive, "Reading the
// archive clients.7z…" for an archive.
const char* l2bi_choice_reading(l2bi::WebChoice* choice, std::uint32_t item) noexcept;

// What the page's status line says now and then while it reads a list: `read` clients read
// so far (ReadCountSentence), of how many when no archive was given.
const char* l2bi_choice_read_count(l2bi::WebChoice* choice, std::uint32_t read) noexcept;

// While archive item `item` is read: "Reading the archive clients.7z: 1.2 GB of 3.0 GB…",
// `read` bytes reached of its `size`. "" for an item that is no archive.
const char* l2bi_choice_archive_progress(l2bi::WebChoice* choice, std::uint32_t item, double read,
                                         double size) noexcept;

// When a person stopped the reading of archive item `item`: its place, as the list shows an
// archive's (part 0), and its problem (part 1). "" for an item that is no archive.
const char* l2bi_choice_archive_stopped(l2bi::WebChoice* choice, std::uint32_t item,
                                        std::int32_t part) noexcept;

// Once every item is read, `clients` of them clients (those found inside archives too) and
// `archivesWithProblems` archives with problems of their own: "60 clients read; 3 of them
// have problems." (RunSummary, the scanner's closing line too).
const char* l2bi_choice_summary(l2bi::WebChoice* choice, std::uint32_t clients,
                                std::uint32_t withProblems,
                                std::uint32_t archivesWithProblems) noexcept;

// "60 JSON lines copied."
const char* l2bi_choice_lines_copied(l2bi::WebChoice* choice, std::uint32_t lines) noexcept;

// What the page says beside its buttons once it has copied the JSON line (`what` 0) or the
// catalogue entry (1), and when the browser would not let it copy (2).
const char* l2bi_copy_note(std::int32_t what) noexcept;

void l2bi_free_choice(l2bi::WebChoice* choice) noexcept;

// ---- One client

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

void l2bi_free_result(l2bi::WebScanResult* result) noexcept;

}  // extern "C"
