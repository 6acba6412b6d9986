#include "web/web_scan.h"

#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/built_in_releases.h"
#include "catalogue/catalogue_file.h"  // kMaxCatalogueFileSize
#include "client/client_answer.h"
#include "client/client_json.h"
#include "client/client_scan.h"
#include "client/draft_entry.h"
#include "client/file_cipher.h"
#include "client/game_libraries.h"
#include "client/info_txt.h"
#include "client/run_summary.h"
#include "report/plain_text.h"
#include "web/archived_client_record.h"
#include "web/dropped_heads.h"
#include "web/guarded_step.h"
#include "web/page_file.h"
#include "web/page_text.h"
#include "web/release_records.h"
#include "web/server_page.h"
#include "web/shown_client.h"

namespace l2bi {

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
  std::string text;  // the last sentence made on request
};

// What the page reads, in order: a client given as files, or an archive.
struct ChoiceItem {
  bool archive = false;
  std::size_t index = 0;  // into the choice's clients, or into its paths for an archive
};

struct WebChoice {
  std::vector<std::string> paths;
  std::vector<DroppedClient> clients;
  std::vector<std::vector<std::size_t>> heads;  // CipherHeadFiles, for each client
  std::vector<std::size_t> catalogues;
  std::vector<std::size_t> probes;  // files given on their own that may be archives
  // Those that are, in the scanner's order: an archive's path as a folder's (FolderBefore).
  std::vector<std::size_t> archives;
  std::string error;  // when there is neither a client nor a catalogue file
  std::string text;  // the last sentence made on request
  StepProblem problem;
};

// One library as the page handed it over.
struct GivenLibrary {
  bool given = false;
  bool read = false;  // the page has its bytes, as file number `file`
  std::uint32_t file = 0;
  std::uint32_t size = 0;
  std::string readError;  // why it was not read, after its name
};

struct WebScanResult {
  // What the steps gather. The answer points into the catalogue.
  std::string claimPath;  // the path whose names may make a folder claim
  std::string engineName, coreName;  // the libraries' file names, for sentences about them
  // For a client found inside an archive, what the archive told of it.
  std::optional<ArchivedClientRecord> archived;
  bool scanned = false;
  bool engineRead = false;  // the scan had the engine's bytes, not a reason it has none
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

  // What they make.
  std::string shown;
  bool infoTxtTried = false;
  std::optional<std::string> infoTxt;
  bool finalTried = false;  // the JSON line and the draft entry, made once when all is in
  std::optional<std::string> jsonLine;
  std::optional<std::string> draftEntry;
  StepProblem problem;
};

namespace {

std::vector<std::string> SplitPaths(const char* paths, std::uint32_t size) {
  std::vector<std::string> list;
  std::uint32_t start = 0;
  while (start < size) {
    const void* zero = std::memchr(paths + start, 0, size - start);
    // A last path without its zero still counts: it ends where the bytes end.
    const std::uint32_t end =
        zero == nullptr ? size : static_cast<std::uint32_t>(static_cast<const char*>(zero) - paths);
    list.emplace_back(paths + start, end - start);
    start = end + 1;
  }
  return list;
}

std::string Text(const char* text) { return text == nullptr ? std::string() : std::string(text); }

// A file given on its own whose name ends in ".toml", in any case.
bool IsCatalogueFile(const std::string& path) {
  constexpr char kSuffix[] = ".toml";
  constexpr std::size_t kLength = sizeof kSuffix - 1;
  return path.find('/') == std::string::npos && path.size() > kLength &&
         IsLibraryName(path.substr(path.size() - kLength), kSuffix);
}

// The cipher mark at the head of a library whose bytes the scan has.
void CountLibraryHead(ByteSource& source, std::map<std::uint32_t, std::uint32_t>& ciphers) {
  std::uint8_t head[kFileCipherHeaderSize];
  const std::size_t size = ReadFully(source, 0, head, sizeof head);
  if (const std::optional<std::uint32_t> number = FileCipherNumber(head, size)) {
    ++ciphers[*number];
  }
}

// A digest as the browser gave it, kept when it is one (64 lower-case hex digits).
std::optional<std::string> Digest(const char* hex) {
  if (hex == nullptr || !IsLowerHex(hex, 64)) return std::nullopt;
  return std::string(hex);
}

bool HasClient(const WebChoice* choice, std::uint32_t client) {
  return choice->problem.empty() && client < choice->clients.size();
}

// Item `item` of what the page reads: the clients and the archives, each already in the
// scanner's order, merged into it. None past the last.
std::optional<ChoiceItem> ItemOf(const WebChoice* choice, std::uint32_t item) {
  if (!choice->problem.empty()) return std::nullopt;
  std::size_t client = 0;
  std::size_t archive = 0;
  for (;;) {
    const bool clientsLeft = client < choice->clients.size();
    const bool archivesLeft = archive < choice->archives.size();
    if (!clientsLeft && !archivesLeft) return std::nullopt;
    const bool isArchive =
        archivesLeft && (!clientsLeft || FolderBefore(choice->paths[choice->archives[archive]],
                                                      choice->clients[client].folder));
    if (item == 0) return ChoiceItem{isArchive, isArchive ? choice->archives[archive] : client};
    --item;
    ++(isArchive ? archive : client);
  }
}

// The sentence `make` words, kept in `holder` until the next one; the out-of-memory
// sentence when even that cannot be made (the only way wording one fails).
template <typename Make>
const char* Sentence(std::string& holder, Make&& make) noexcept {
  try {
    holder = make();
    return holder.c_str();
  } catch (...) {
    return l2bi_no_memory();
  }
}

}  // namespace
}  // namespace l2bi

// ---- The tab

l2bi::WebPage* l2bi_open_page() noexcept {
  try {
    return new l2bi::WebPage;
  } catch (...) {
    return nullptr;
  }
}

void l2bi_free_page(l2bi::WebPage* page) noexcept { delete page; }

const char* l2bi_no_memory() noexcept {
  return "This tab ran out of memory: a web page has far less memory than a program has. "
         "l2buildinfo-scan reads the same files without that limit.";
}

const char* l2bi_page_failure(l2bi::WebPage* page, const char* what) noexcept {
  return l2bi::Sentence(page->text, [&] { return l2bi::PageFailure(l2bi::Text(what)); });
}

std::uint32_t l2bi_max_library_file_size() noexcept { return l2bi::kMaxLibraryFileSize; }

std::uint32_t l2bi_max_catalogue_file_size() noexcept { return l2bi::kMaxCatalogueFileSize; }

std::uint32_t l2bi_file_head_size() noexcept { return l2bi::kFileCipherHeaderSize; }


// ---- The user's catalogue files

void l2bi_begin_catalogue(l2bi::WebPage* page) noexcept {
  page->incoming.clear();
  page->incomingFiles.clear();
  page->incomingRefused = false;
}

std::int32_t l2bi_add_catalogue(l2bi::WebPage* page, const char* name, const std::uint8_t* records,
                                std::uint32_t size) noexcept {
  if (page->incomingRefused) return 0;
  try {
    const std::size_t before = page->incoming.size();
    if (l2bi::ReadReleaseRecords(records, size, &page->incoming)) {
      page->incomingFiles.emplace_back(l2bi::Text(name), page->incoming.size() - before);
      return 1;
    }
    page->incomingRefused = true;
    page->catalogueText = l2bi::ShownText(l2bi::Text(name), l2bi::TextSource::kSystem) +
                          ": the page's two parts do not fit together: reload the page.";
  } catch (...) {
    page->incomingRefused = true;
    page->catalogueText = l2bi_no_memory();
  }
  return 0;
}

void l2bi_refuse_catalogue(l2bi::WebPage* page, const char* name, double size,
                           const char* readError) noexcept {
  (void)size;  // above the limit, which the sentence names as the scanner's does
  if (page->incomingRefused) return;
  page->incomingRefused = true;
  try {
    const std::string error = l2bi::Text(readError);
    page->catalogueText =
        error.empty() ? l2bi::CatalogueTooLarge(l2bi::Text(name), l2bi::kMaxCatalogueFileSize)
                      : l2bi::CatalogueUnreadable(l2bi::Text(name), error);
  } catch (...) {
    page->catalogueText = l2bi_no_memory();
  }
}

std::int32_t l2bi_end_catalogue(l2bi::WebPage* page) noexcept {
  std::int32_t inForce = 0;
  if (!page->incomingRefused) {
    try {
      std::vector<l2bi::Release> catalogue = l2bi::BuiltInReleases();
      catalogue.insert(catalogue.end(), std::make_move_iterator(page->incoming.begin()),
                       std::make_move_iterator(page->incoming.end()));
      page->catalogueText = l2bi::CatalogueInForce(page->builtIn, page->incomingFiles);
      page->catalogue = std::move(catalogue);
      inForce = 1;
    } catch (...) {
      page->catalogueText = l2bi_no_memory();
    }
  }
  page->incoming.clear();
  return inForce;
}

const char* l2bi_catalogue_text(const l2bi::WebPage* page) noexcept {
  return page->catalogueText.c_str();
}

// ---- A server's configuration, and protocol numbers asked about

std::uint32_t l2bi_max_server_file_size() noexcept { return l2bi::kMaxServerFileSize; }

std::int32_t l2bi_set_server(l2bi::WebPage* page, const char* name, const std::uint32_t* numbers,
                             std::uint32_t count, const char* setting) noexcept {
  try {
    page->servers.clear();
    l2bi::ServerConfiguration server;
    if (!l2bi::ServerFromNumbers(l2bi::Text(name), numbers, count, l2bi::Text(setting), &server)) {
      page->serverText = l2bi::ShownText(l2bi::Text(name), l2bi::TextSource::kSystem) +
                         ": the page's two parts do not fit together: reload the page.";
      return 0;
    }
    page->serverText = l2bi::ServerInForce(server);
    page->servers.push_back(std::move(server));
    return 1;
  } catch (...) {
    page->servers.clear();
    page->serverText = l2bi_no_memory();
  }
  return 0;
}

void l2bi_refuse_server(l2bi::WebPage* page, const char* name, const char* readError,
                        const char* fault) noexcept {
  page->servers.clear();
  l2bi::Sentence(page->serverText, [&] {
    const std::string said = l2bi::Text(fault);
    return said.empty() ? l2bi::ServerNotRead(l2bi::Text(name), l2bi::Text(readError))
                        : l2bi::ServerRefused(l2bi::Text(name), said);
  });
}

const char* l2bi_server_text(const l2bi::WebPage* page) noexcept {
  return page->serverText.c_str();
}

const char* l2bi_answer_protocols(l2bi::WebPage* page, const char* text) noexcept {
  return l2bi::Sentence(page->answers, [&] {
    return l2bi::ProtocolAnswersJson(l2bi::Text(text), page->catalogue);
  });
}

// ---- The files given

l2bi::WebChoice* l2bi_choose(const char* paths, std::uint32_t size) noexcept {
  auto* choice = new (std::nothrow) l2bi::WebChoice;
  if (choice == nullptr) return nullptr;
  l2bi::RunGuarded("looking through the files given", choice->problem, [&] {
    choice->paths = paths == nullptr ? std::vector<std::string>() : l2bi::SplitPaths(paths, size);
    for (std::size_t i = 0; i < choice->paths.size(); ++i) {
      const std::string& path = choice->paths[i];
      if (l2bi::IsCatalogueFile(path)) {
        choice->catalogues.push_back(i);
      } else if (path.find('/') == std::string::npos &&
                 !l2bi::IsLibraryName(path, l2bi::kEngineFileName) &&
                 !l2bi::IsLibraryName(path, l2bi::kCoreFileName)) {
        choice->probes.push_back(i);
      }
    }
    choice->clients = l2bi::DroppedClients(choice->paths);
    for (const l2bi::DroppedClient& client : choice->clients) {
      choice->heads.push_back(
          l2bi::CipherHeadFiles(choice->paths, client.folder, client.engine, client.core));
    }
    if (choice->clients.empty() && choice->catalogues.empty()) {
      choice->error = l2bi::NoClientSentence(choice->paths.size());
    }
  });
  return choice;
}

std::uint32_t l2bi_choice_probe_count(const l2bi::WebChoice* choice) noexcept {
  return choice->problem.empty() ? static_cast<std::uint32_t>(choice->probes.size()) : 0;
}

std::int32_t l2bi_choice_probe(const l2bi::WebChoice* choice, std::uint32_t i) noexcept {
  return i < l2bi_choice_probe_count(choice) ? static_cast<std::int32_t>(choice->probes[i]) : -1;
}

void l2bi_choice_give_kind(l2bi::WebChoice* choice, std::uint32_t i, std::int32_t kind,
                           const char* what) noexcept {
  if (i >= l2bi_choice_probe_count(choice)) return;
  const std::size_t path = choice->probes[i];
  l2bi::RunGuarded("looking through the files given", choice->problem, [&] {
    if (kind == 2 && choice->paths.size() == 1) {
      // A library given alone is read as the scanner reads one named as a PATH: as an engine,
      // whatever its name, with no core beside it.
      choice->clients.push_back(l2bi::DroppedClient{"", path, std::nullopt});
      choice->heads.emplace_back();
      choice->error.clear();
      return;
    }
    if (kind == 0 && what != nullptr && choice->paths.size() == 1) {
      // Said as the scanner says it of a file named as a PATH.
      choice->error = l2bi::ShownText(choice->paths[path], l2bi::TextSource::kSystem) + ": " + what;
      return;
    }
    // A file the archive module could not answer for is read as an archive, whose reading
    // then says what stopped it.
    if (kind != 1 && kind != -1) return;
    std::vector<std::size_t>& archives = choice->archives;
    for (const std::size_t known : archives) {
      if (known == path) return;  // the same file given again
    }
    // Moved down to its place among those in order.
    archives.push_back(path);
    for (std::size_t at = archives.size() - 1;
         at > 0 && l2bi::FolderBefore(choice->paths[archives[at]], choice->paths[archives[at - 1]]);
         --at) {
      std::swap(archives[at], archives[at - 1]);
    }
  });
}

const char* l2bi_choice_error(const l2bi::WebChoice* choice) noexcept {
  if (!choice->problem.empty()) return choice->problem.text();
  return choice->archives.empty() ? choice->error.c_str() : "";
}

std::uint32_t l2bi_choice_catalogue_count(const l2bi::WebChoice* choice) noexcept {
  return choice->problem.empty() ? static_cast<std::uint32_t>(choice->catalogues.size()) : 0;
}

std::int32_t l2bi_choice_catalogue(const l2bi::WebChoice* choice, std::uint32_t i) noexcept {
  return i < l2bi_choice_catalogue_count(choice) ? static_cast<std::int32_t>(choice->catalogues[i])
                                                 : -1;
}

std::uint32_t l2bi_choice_client_count(const l2bi::WebChoice* choice) noexcept {
  return choice->problem.empty() ? static_cast<std::uint32_t>(choice->clients.size()) : 0;
}

std::int32_t l2bi_choice_engine(const l2bi::WebChoice* choice, std::uint32_t client) noexcept {
  return l2bi::HasClient(choice, client) ? static_cast<std::int32_t>(choice->clients[client].engine)
                                         : -1;
}

std::int32_t l2bi_choice_core(const l2bi::WebChoice* choice, std::uint32_t client) noexcept {
  return l2bi::HasClient(choice, client) && choice->clients[client].core
             ? static_cast<std::int32_t>(*choice->clients[client].core)
             : -1;
}

std::uint32_t l2bi_choice_head_count(const l2bi::WebChoice* choice, std::uint32_t client) noexcept {
  return l2bi::HasClient(choice, client) ? static_cast<std::uint32_t>(choice->heads[client].size())
                                         : 0;
}

std::uint32_t l2bi_choice_item_count(const l2bi::WebChoice* choice) noexcept {
  return choice->problem.empty()
             ? static_cast<std::uint32_t>(choice->clients.size() + choice->archives.size())
             : 0;
}

std::int32_t l2bi_choice_item_client(const l2bi::WebChoice* choice, std::uint32_t item) noexcept {
  const std::optional<l2bi::ChoiceItem> found = l2bi::ItemOf(choice, item);
  return found && !found->archive ? static_cast<std::int32_t>(found->index) : -1;
}

std::int32_t l2bi_choice_item_archive(const l2bi::WebChoice* choice, std::uint32_t item) noexcept {
  const std::optional<l2bi::ChoiceItem> found = l2bi::ItemOf(choice, item);
  return found && found->archive ? static_cast<std::int32_t>(found->index) : -1;
}

std::int32_t l2bi_choice_listed(const l2bi::WebChoice* choice) noexcept {
  return l2bi_choice_item_count(choice) > 1 || !choice->archives.empty() ? 1 : 0;
}

std::int32_t l2bi_choice_head(const l2bi::WebChoice* choice, std::uint32_t client,
                              std::uint32_t i) noexcept {
  return i < l2bi_choice_head_count(choice, client)
             ? static_cast<std::int32_t>(choice->heads[client][i])
             : -1;
}

const char* l2bi_choice_reading(l2bi::WebChoice* choice, std::uint32_t item) noexcept {
  const std::optional<l2bi::ChoiceItem> found = l2bi::ItemOf(choice, item);
  if (!found) return "";
  return l2bi::Sentence(choice->text, [&] {
    if (found->archive) return l2bi::ArchiveReadingSentence(choice->paths[found->index]);
    const std::size_t client = found->index;
    const l2bi::DroppedClient& dropped = choice->clients[client];
    const std::optional<std::string> core =
        dropped.core ? std::optional<std::string>(choice->paths[*dropped.core]) : std::nullopt;
    // How many clients the archives hold is known only once they are read: the clients are
    // then not counted.
    return l2bi::ReadingSentence(client, choice->archives.empty() ? choice->clients.size() : 1,
                                 choice->paths[dropped.engine], core);
  });
}

const char* l2bi_choice_read_count(l2bi::WebChoice* choice, std::uint32_t read) noexcept {
  return l2bi::Sentence(choice->text, [&] {
    return l2bi::ReadCountSentence(read, choice->archives.empty()
                                             ? std::optional<std::size_t>(choice->clients.size())
                                             : std::nullopt);
  });
}

const char* l2bi_choice_archive_progress(l2bi::WebChoice* choice, std::uint32_t item, double read,
                                         double size) noexcept {
  const std::optional<l2bi::ChoiceItem> found = l2bi::ItemOf(choice, item);
  if (!found || !found->archive) return "";
  return l2bi::Sentence(choice->text, [&] {
    return l2bi::ArchiveProgressSentence(choice->paths[found->index], read, size);
  });
}

const char* l2bi_choice_archive_stopped(l2bi::WebChoice* choice, std::uint32_t item,
                                        std::int32_t part) noexcept {
  const std::optional<l2bi::ChoiceItem> found = l2bi::ItemOf(choice, item);
  if (!found || !found->archive) return "";
  if (part != 0) return l2bi::kArchiveStopped;
  return l2bi::Sentence(choice->text, [&] {
    return l2bi::ShownText(choice->paths[found->index], l2bi::TextSource::kSystem);
  });
}

const char* l2bi_choice_summary(l2bi::WebChoice* choice, std::uint32_t clients,
                                std::uint32_t withProblems,
                                std::uint32_t archivesWithProblems) noexcept {
  return l2bi::Sentence(choice->text, [&] {
    return l2bi::RunSummary({clients, withProblems, archivesWithProblems});
  });
}

const char* l2bi_choice_lines_copied(l2bi::WebChoice* choice, std::uint32_t lines) noexcept {
  return l2bi::Sentence(choice->text, [&] { return l2bi::LinesCopiedSentence(lines); });
}

const char* l2bi_copy_note(std::int32_t what) noexcept {
  switch (what) {
    case 0:
      return "JSON copied.";
    case 1:
      return "Catalogue entry copied.";
    default:
      return "This browser did not let the page copy to the clipboard.";
  }
}

void l2bi_free_choice(l2bi::WebChoice* choice) noexcept { delete choice; }

// ---- One client

l2bi::WebScanResult* l2bi_new_scan(const l2bi::WebPage* page, const l2bi::WebChoice* choice,
                                   std::uint32_t client) noexcept {
  auto* result = new (std::nothrow) l2bi::WebScanResult;
  if (result == nullptr) return nullptr;
  l2bi::RunGuarded("getting ready to read the files", result->problem, [&] {
    if (page == nullptr || choice == nullptr || !l2bi::HasClient(choice, client)) {
      throw std::logic_error("no such client was chosen");
    }
    const l2bi::DroppedClient& dropped = choice->clients[client];
    result->files.folder = dropped.folder;
    result->claimPath = dropped.folder;
    result->files.engine = choice->paths[dropped.engine];
    result->engineName = l2bi::FileNameOf(result->files.engine);
    if (dropped.core) {
      result->files.core = choice->paths[*dropped.core];
      result->coreName = l2bi::FileNameOf(*result->files.core);
    }
    result->headFiles = static_cast<std::uint32_t>(choice->heads[client].size());
    result->catalogue = page->catalogue;
    result->servers = page->servers;
  });
  return result;
}

l2bi::WebScanResult* l2bi_new_archived_scan(const l2bi::WebPage* page, const std::uint8_t* record,
                                            std::uint32_t size) noexcept {
  auto* result = new (std::nothrow) l2bi::WebScanResult;
  if (result == nullptr) return nullptr;
  l2bi::RunGuarded("getting ready to read the files", result->problem, [&] {
    l2bi::ArchivedClientRecord client;
    if (page == nullptr || record == nullptr || !l2bi::ReadArchivedClient(record, size, &client)) {
      throw std::logic_error("the page's two parts do not fit together: reload the page");
    }
    result->files = client.files;
    result->claimPath = client.claimPath;
    result->engineName = client.engineName;
    result->coreName = client.coreName;
    // A library the archive gave no bytes for is given now, with the archive's reason.
    const auto unread = [](l2bi::GivenLibrary& library, const std::string& error) {
      library.given = !error.empty();
      library.readError = error;
    };
    unread(result->engine, client.engineError);
    if (client.files.core) unread(result->core, client.coreError);
    result->archived = std::move(client);
    result->catalogue = page->catalogue;
    result->servers = page->servers;
  });
  return result;
}

void l2bi_give_library(l2bi::WebScanResult* result, std::int32_t library, std::int32_t state,
                       std::uint32_t file, double size, const char* readError) noexcept {
  if (!result->problem.empty() || (library != 0 && library != 1)) return;
  l2bi::RunGuarded("taking in the files", result->problem, [&] {
    l2bi::GivenLibrary& given = library == 0 ? result->engine : result->core;
    given = l2bi::GivenLibrary();
    given.given = true;
    if (state == 0) {
      given.read = true;
      given.file = file;
      // The page reads no file above kMaxLibraryFileSize, so its size fits.
      given.size = size > 0 ? static_cast<std::uint32_t>(size) : 0;
    } else if (state == 1) {
      given.readError = l2bi::TooLargePhrase(size, l2bi::kMaxLibraryFileSize);
    } else {
      given.readError = l2bi::UnreadablePhrase(l2bi::Text(readError));
    }
  });
}

void l2bi_scan(l2bi::WebScanResult* result) noexcept {
  if (!result->problem.empty()) return;
  result->scanned = l2bi::RunGuarded("reading the files", result->problem, [&] {
    if (!result->engine.given || (result->files.core && !result->core.given)) {
      throw std::logic_error("a library was not handed over");
    }
    std::optional<l2bi::PageFileSource> engineBytes;
    if (result->engine.read) engineBytes.emplace(result->engine.file, result->engine.size);
    l2bi::LibrarySource engine{result->engineName, nullptr, result->engine.readError};
    if (engineBytes) engine.bytes = &*engineBytes;
    std::optional<l2bi::PageFileSource> coreBytes;
    std::optional<l2bi::LibrarySource> core;
    if (result->files.core) {
      if (result->core.read) coreBytes.emplace(result->core.file, result->core.size);
      core = l2bi::LibrarySource{result->coreName, nullptr, result->core.readError};
      if (coreBytes) core->bytes = &*coreBytes;
    }
    result->engineRead = engineBytes && result->engine.size > 0;
    result->coreRead = coreBytes && result->core.size > 0;
    if (result->archived) {
      // As the scanner scans a client it found in an archive: the cipher counts are those of
      // its folder's other files, whose heads the archive module read.
      result->facts = l2bi::ScanUnpackedClient(engine, core ? &*core : nullptr,
                                               result->archived->fileCiphers,
                                               result->archived->problems);
    } else {
      result->facts = l2bi::ScanClient(engine, core ? &*core : nullptr);
      if (result->engineRead) l2bi::CountLibraryHead(*engineBytes, result->facts.fileCiphers);
      if (result->coreRead) l2bi::CountLibraryHead(*coreBytes, result->facts.fileCiphers);
    }
    result->shownFacts = l2bi::CutLongTexts(result->facts);
  });
}

void l2bi_set_digests(l2bi::WebScanResult* result, std::int32_t withHashes,
                      const char* engineSha256, const char* coreSha256) noexcept {
  if (!result->scanned) return;
  l2bi::RunGuarded("taking the digests", result->problem, [&] {
    l2bi::ClientFacts& facts = result->facts;
    result->withHashes = withHashes != 0;
    // As the scanner hashes only a library it read, so that an unread one has none.
    facts.engine.library.sha256 =
        result->withHashes && result->engineRead ? l2bi::Digest(engineSha256) : std::nullopt;
    if (facts.core) {
      facts.core->library.sha256 =
          result->withHashes && result->coreRead ? l2bi::Digest(coreSha256) : std::nullopt;
    }
  });
}

void l2bi_count_file_heads(l2bi::WebScanResult* result, const std::uint8_t* heads,
                           std::uint32_t size) noexcept {
  if (!result->scanned) return;
  l2bi::RunGuarded("counting the file cipher", result->problem, [&] {
    l2bi::CountCipherHeads(heads, size, result->facts.fileCiphers);
  });
}

void l2bi_make_results(l2bi::WebScanResult* result, std::int32_t digestsPending,
                       std::uint32_t headsPending) noexcept {
  if (!result->scanned) return;
  const bool complete = digestsPending == 0 && headsPending == 0;
  // The answer is made from the facts with their long texts cut, when one was; the steps
  // after the scan change only the digests and the file cipher, which are brought across.
  const bool cut = !result->shownFacts.moreCharacters.empty();
  l2bi::ClientFacts& answered = cut ? result->shownFacts.facts : result->facts;
  if (cut) {
    answered.engine.library.sha256 = result->facts.engine.library.sha256;
    if (answered.core) answered.core->library.sha256 = result->facts.core->library.sha256;
    answered.fileCiphers = result->facts.fileCiphers;
  }
  const l2bi::ClientPlace place{result->files.folder, result->engineName, result->claimPath, {}};
  l2bi::AnswerSetting setting;
  const bool named = l2bi::RunGuarded("naming the release", result->problem, [&] {
    setting.front = l2bi::AnswerFront::kPage;
    setting.hashesAsked = result->withHashes;
    setting.digestsPending = digestsPending != 0;
    setting.headsPending = headsPending;
    setting.headFilesGiven = result->headFiles;
    setting.folderRead = result->archived.has_value();
    setting.servers = result->servers;
    // Files picked one by one have no folder; a folder given names its own.
    setting.folderGiven = !result->files.folder.empty();
    result->answer = l2bi::AnswerClient(answered, result->catalogue, place, setting);
  });
  if (!named) return;
  if (!result->infoTxtTried) {
    result->infoTxtTried = true;
    l2bi::RunGuarded("making info.txt", result->problem,
                     [&] { result->infoTxt = l2bi::InfoTxtBytes(result->facts); });
  }
  // Made once, when nothing more will be added: for a library with a text of hundreds of
  // megabytes the JSON line is the slowest result, and the one most likely to outgrow the tab.
  if (complete && !result->finalTried) {
    result->finalTried = true;
    l2bi::RunGuarded("making the JSON line", result->problem, [&] {
      result->jsonLine = l2bi::ClientJsonLine(result->files, result->facts, result->answer,
                                              result->withHashes);
    });
    l2bi::RunGuarded("making the catalogue entry", result->problem, [&] {
      // The entry holds every fact whole, as the scanner's does: from the whole facts'
      // answer.
      const std::string& folder = l2bi::PlaceName(result->files);
      if (!cut) {
        result->draftEntry = l2bi::DraftEntry(result->facts, result->answer, folder);
      } else {
        const l2bi::ClientAnswer whole =
            l2bi::AnswerClient(result->facts, result->catalogue, place, setting);
        result->draftEntry = l2bi::DraftEntry(result->facts, whole, folder);
      }
    });
  }
  // Never what an earlier call showed: one that cannot be made is "", with the reason.
  result->shown.clear();
  l2bi::RunGuarded("making the result to show", result->problem, [&] {
    result->shown = l2bi::ShownClientJson(result->files, result->facts, result->answer,
                                          result->infoTxt.has_value(),
                                          result->jsonLine ? &*result->jsonLine : nullptr,
                                          result->shownFacts.moreCharacters);
  });
}

const char* l2bi_result_shown(const l2bi::WebScanResult* result) noexcept {
  return result->shown.c_str();
}

const char* l2bi_result_problem(const l2bi::WebScanResult* result) noexcept {
  return result->problem.text();
}

const std::uint8_t* l2bi_result_json(const l2bi::WebScanResult* result) noexcept {
  return result->jsonLine ? reinterpret_cast<const std::uint8_t*>(result->jsonLine->data())
                          : nullptr;
}

std::uint32_t l2bi_result_json_size(const l2bi::WebScanResult* result) noexcept {
  return result->jsonLine ? static_cast<std::uint32_t>(result->jsonLine->size()) : 0;
}

const std::uint8_t* l2bi_result_info_txt(const l2bi::WebScanResult* result) noexcept {
  return result->infoTxt ? reinterpret_cast<const std::uint8_t*>(result->infoTxt->data())
                         : nullptr;
}

std::uint32_t l2bi_result_info_txt_size(const l2bi::WebScanResult* result) noexcept {
  return result->infoTxt ? static_cast<std::uint32_t>(result->infoTxt->size()) : 0;
}

const std::uint8_t* l2bi_result_draft_entry(const l2bi::WebScanResult* result) noexcept {
  return result->draftEntry ? reinterpret_cast<const std::uint8_t*>(result->draftEntry->data())
                            : nullptr;
}

std::uint32_t l2bi_result_draft_entry_size(const l2bi::WebScanResult* result) noexcept {
  return result->draftEntry ? static_cast<std::uint32_t>(result->draftEntry->size()) : 0;
}

void l2bi_free_result(l2bi::WebScanResult* result) noexcept { delete result; }
