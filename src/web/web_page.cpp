#include "web/web_page.h"

#include <iterator>
#include <utility>

#include "catalogue/catalogue_file.h"  // kMaxCatalogueFileSize
#include "client/file_cipher.h"
#include "report/plain_text.h"
#include "web/page_text.h"
#include "web/release_records.h"
#include "web/script_strings.h"
#include "web/server_page.h"

// ---- The tab

l2bi::WebPage* l2bi_open_page() noexcept {
  try {
    return new l2bi::WebPage;
  } catch (...) {
    return nullptr;
  }
}

const char* l2bi_no_memory() noexcept { return l2bi::kOutOfMemory; }

const char* l2bi_page_failure(l2bi::WebPage* page, const char* what) noexcept {
  return l2bi::HeldSentence(page->text, [&] { return l2bi::PageFailure(l2bi::GivenText(what)); });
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
      page->incomingFiles.emplace_back(l2bi::GivenText(name), page->incoming.size() - before);
      return 1;
    }
    page->incomingRefused = true;
    page->catalogueText = l2bi::ShownText(l2bi::GivenText(name), l2bi::TextSource::kSystem) +
                          ": the page's two parts do not fit together: reload the page.";
  } catch (...) {
    page->incomingRefused = true;
    page->catalogueText = l2bi::kOutOfMemory;
  }
  return 0;
}

// A file above the limit is said as the scanner says it, naming the limit and not the size.
void l2bi_refuse_catalogue(l2bi::WebPage* page, const char* name, const char* readError) noexcept {
  if (page->incomingRefused) return;
  page->incomingRefused = true;
  try {
    const std::string error = l2bi::GivenText(readError);
    page->catalogueText =
        error.empty()
            ? l2bi::CatalogueTooLarge(l2bi::GivenText(name), l2bi::kMaxCatalogueFileSize)
            : l2bi::CatalogueUnreadable(l2bi::GivenText(name), error);
  } catch (...) {
    page->catalogueText = l2bi::kOutOfMemory;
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
      page->catalogueText = l2bi::kOutOfMemory;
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
    if (!l2bi::ServerFromNumbers(l2bi::GivenText(name), numbers, count,
                                 l2bi::GivenText(setting), &server)) {
      page->serverText = l2bi::ShownText(l2bi::GivenText(name), l2bi::TextSource::kSystem) +
                         ": the page's two parts do not fit together: reload the page.";
      return 0;
    }
    page->serverText = l2bi::ServerInForce(server);
    page->servers.push_back(std::move(server));
    return 1;
  } catch (...) {
    page->servers.clear();
    page->serverText = l2bi::kOutOfMemory;
  }
  return 0;
}

void l2bi_refuse_server(l2bi::WebPage* page, const char* name, const char* readError,
                        const char* fault) noexcept {
  page->servers.clear();
  l2bi::HeldSentence(page->serverText, [&] {
    const std::string said = l2bi::GivenText(fault);
    return said.empty() ? l2bi::ServerNotRead(l2bi::GivenText(name), l2bi::GivenText(readError))
                        : l2bi::ServerRefused(l2bi::GivenText(name), said);
  });
}

const char* l2bi_server_text(const l2bi::WebPage* page) noexcept {
  return page->serverText.c_str();
}

const char* l2bi_answer_protocols(l2bi::WebPage* page, const char* text) noexcept {
  return l2bi::HeldSentence(page->answers, [&] {
    return l2bi::ProtocolAnswersJson(l2bi::GivenText(text), page->catalogue);
  });
}
