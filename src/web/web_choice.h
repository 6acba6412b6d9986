// What the web page calls to look through the files a person gave it: the clients among them,
// found by the scanner's rules, and for each the files whose heads tell its cipher; the user's
// catalogue files; the files that may be archives, which the archive module tells; and what
// the page reads, in the scanner's order. Entry points as web_page.h says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/game_libraries.h"  // DroppedClient
#include "web/guarded_step.h"

namespace l2bi {

// The clients and catalogue files among files a person gave, owned by the page until it
// hands them back to l2bi_free_choice.
struct WebChoice {
  std::vector<std::string> paths;
  std::vector<DroppedClient> clients;
  std::vector<std::vector<std::size_t>> heads;  // CipherHeadFiles, for each client
  std::vector<std::size_t> catalogues;
  std::vector<std::size_t> probes;  // files given on their own that may be archives
  // Those that are, in the scanner's order: an archive's path as a folder's (FolderBefore).
  std::vector<std::size_t> archives;
  std::string error;  // when there is neither a client nor a catalogue file
  std::string text;   // the last sentence made on request
  StepProblem problem;
};

// What the page reads, in order: a client given as files, or an archive.
struct ChoiceItem {
  bool archive = false;
  std::size_t index = 0;  // into the choice's clients, or into its paths for an archive
};

// True when `choice` was looked through and has client `client`.
bool HasClient(const WebChoice& choice, std::uint32_t client);

// Item `item` of what the page reads: the clients and the archives, each already in the
// scanner's order, merged into it. None past the last, and none when the looking through
// failed.
std::optional<ChoiceItem> ItemOf(const WebChoice& choice, std::uint32_t item);

}  // namespace l2bi

extern "C" {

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

// For client `client` the indexes among the paths of its engine and core (-1 for none, and
// for a client that is not there).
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

void l2bi_free_choice(l2bi::WebChoice* choice) noexcept;

}  // extern "C"
