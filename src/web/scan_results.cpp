#include "web/scan_results.h"

#include <optional>
#include <string>

#include "client/client_json.h"
#include "client/draft_entry.h"
#include "client/info_txt.h"

namespace l2bi {
namespace {

// The facts the answer is made from: those with their long texts cut, when one was. The steps
// after the scan change only the digests and the file cipher, which are brought across.
ClientFacts& AnsweredFacts(WebScanResult& result) {
  if (result.shownFacts.moreCharacters.empty()) return result.facts;
  ClientFacts& answered = result.shownFacts.facts;
  answered.engine.library.sha256 = result.facts.engine.library.sha256;
  if (answered.core) answered.core->library.sha256 = result.facts.core->library.sha256;
  answered.fileCiphers = result.facts.fileCiphers;
  return answered;
}

AnswerSetting PageSetting(const WebScanResult& result, bool digestsPending,
                          std::uint32_t headsPending) {
  AnswerSetting setting;
  setting.front = AnswerFront::kPage;
  setting.hashesAsked = result.withHashes;
  setting.digestsPending = digestsPending;
  setting.headsPending = headsPending;
  setting.headFilesGiven = result.headFiles;
  setting.folderRead = result.archived.has_value();
  setting.servers = result.servers;
  // Files picked one by one have no folder; a folder given names its own.
  setting.folderGiven = !result.files.folder.empty();
  return setting;
}

// The JSON line and the catalogue entry, made once when nothing more will be added: for a
// library with a text of hundreds of megabytes the JSON line is the slowest result, and the
// one most likely to outgrow the tab.
void MakeFinalResults(WebScanResult& result, const ClientPlace& place,
                      const AnswerSetting& setting) {
  result.finalTried = true;
  RunGuarded("making the JSON line", result.problem, [&] {
    result.jsonLine = ClientJsonLine(result.files, result.facts, result.answer, result.withHashes);
  });
  RunGuarded("making the catalogue entry", result.problem, [&] {
    // The entry holds every fact whole, as the scanner's does: from the whole facts' answer.
    const std::string& folder = PlaceName(result.files);
    if (result.shownFacts.moreCharacters.empty()) {
      result.draftEntry = DraftEntry(result.facts, result.answer, folder);
    } else {
      const ClientAnswer whole = AnswerClient(result.facts, result.catalogue, place, setting);
      result.draftEntry = DraftEntry(result.facts, whole, folder);
    }
  });
}

}  // namespace
}  // namespace l2bi

void l2bi_make_results(l2bi::WebScanResult* result, std::int32_t digestsPending,
                       std::uint32_t headsPending) noexcept {
  if (!result->scanned) return;
  // Every copy is made inside a guard: a function the script calls lets no exception out.
  l2bi::ClientPlace place;
  l2bi::AnswerSetting setting;
  const bool named = l2bi::RunGuarded("naming the release", result->problem, [&] {
    const l2bi::ClientFacts& answered = l2bi::AnsweredFacts(*result);
    place = l2bi::ClientPlace{result->files.folder, result->engineName, result->claimPath, {}};
    setting = l2bi::PageSetting(*result, digestsPending != 0, headsPending);
    result->answer = l2bi::AnswerClient(answered, result->catalogue, place, setting);
  });
  if (!named) return;
  if (!result->infoTxtTried) {
    result->infoTxtTried = true;
    l2bi::RunGuarded("making info.txt", result->problem,
                     [&] { result->infoTxt = l2bi::InfoTxtBytes(result->facts); });
  }
  if (digestsPending == 0 && headsPending == 0 && !result->finalTried) {
    l2bi::MakeFinalResults(*result, place, setting);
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
