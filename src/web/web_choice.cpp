#include "web/web_choice.h"

#include <cstring>
#include <new>
#include <utility>

#include "report/plain_text.h"
#include "web/dropped_heads.h"
#include "web/page_text.h"

namespace l2bi {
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

// A file given on its own whose name ends in ".toml", in any case.
bool IsCatalogueFile(const std::string& path) {
  constexpr char kSuffix[] = ".toml";
  constexpr std::size_t kLength = sizeof kSuffix - 1;
  return path.find('/') == std::string::npos && path.size() > kLength &&
         IsLibraryName(path.substr(path.size() - kLength), kSuffix);
}

// Moves the archive at `path` to its place among the archives known, in the scanner's order;
// the same file given again is known once.
void AddArchive(WebChoice& choice, std::size_t path) {
  std::vector<std::size_t>& archives = choice.archives;
  for (const std::size_t known : archives) {
    if (known == path) return;
  }
  archives.push_back(path);
  for (std::size_t at = archives.size() - 1;
       at > 0 && FolderBefore(choice.paths[archives[at]], choice.paths[archives[at - 1]]); --at) {
    std::swap(archives[at], archives[at - 1]);
  }
}

}  // namespace

bool HasClient(const WebChoice& choice, std::uint32_t client) {
  return choice.problem.empty() && client < choice.clients.size();
}

std::optional<ChoiceItem> ItemOf(const WebChoice& choice, std::uint32_t item) {
  if (!choice.problem.empty()) return std::nullopt;
  std::size_t client = 0;
  std::size_t archive = 0;
  for (;;) {
    const bool clientsLeft = client < choice.clients.size();
    const bool archivesLeft = archive < choice.archives.size();
    if (!clientsLeft && !archivesLeft) return std::nullopt;
    const bool isArchive =
        archivesLeft && (!clientsLeft || FolderBefore(choice.paths[choice.archives[archive]],
                                                      choice.clients[client].folder));
    if (item == 0) return ChoiceItem{isArchive, isArchive ? choice.archives[archive] : client};
    --item;
    ++(isArchive ? archive : client);
  }
}

}  // namespace l2bi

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
    if (kind == 1 || kind == -1) l2bi::AddArchive(*choice, path);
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

std::int32_t l2bi_choice_engine(const l2bi::WebChoice* choice, std::uint32_t client) noexcept {
  return l2bi::HasClient(*choice, client)
             ? static_cast<std::int32_t>(choice->clients[client].engine)
             : -1;
}

std::int32_t l2bi_choice_core(const l2bi::WebChoice* choice, std::uint32_t client) noexcept {
  return l2bi::HasClient(*choice, client) && choice->clients[client].core
             ? static_cast<std::int32_t>(*choice->clients[client].core)
             : -1;
}

std::uint32_t l2bi_choice_item_count(const l2bi::WebChoice* choice) noexcept {
  return choice->problem.empty()
             ? static_cast<std::uint32_t>(choice->clients.size() + choice->archives.size())
             : 0;
}

std::int32_t l2bi_choice_item_client(const l2bi::WebChoice* choice, std::uint32_t item) noexcept {
  const std::optional<l2bi::ChoiceItem> found = l2bi::ItemOf(*choice, item);
  return found && !found->archive ? static_cast<std::int32_t>(found->index) : -1;
}

std::int32_t l2bi_choice_item_archive(const l2bi::WebChoice* choice, std::uint32_t item) noexcept {
  const std::optional<l2bi::ChoiceItem> found = l2bi::ItemOf(*choice, item);
  return found && found->archive ? static_cast<std::int32_t>(found->index) : -1;
}

std::int32_t l2bi_choice_listed(const l2bi::WebChoice* choice) noexcept {
  return l2bi_choice_item_count(choice) > 1 || !choice->archives.empty() ? 1 : 0;
}

std::uint32_t l2bi_choice_head_count(const l2bi::WebChoice* choice, std::uint32_t client) noexcept {
  return l2bi::HasClient(*choice, client)
             ? static_cast<std::uint32_t>(choice->heads[client].size())
             : 0;
}

std::int32_t l2bi_choice_head(const l2bi::WebChoice* choice, std::uint32_t client,
                              std::uint32_t i) noexcept {
  return i < l2bi_choice_head_count(choice, client)
             ? static_cast<std::int32_t>(choice->heads[client][i])
             : -1;
}

void l2bi_free_choice(l2bi::WebChoice* choice) noexcept { delete choice; }
