#include "client/protocol_query.h"

#include <algorithm>
#include <set>

#include "protocol/protocol_number.h"
#include "report/plain_text.h"

namespace l2bi {
namespace {

bool Separator(char c) { return c == ',' || c == ' ' || c == '\t'; }

}  // namespace

ProtocolQuery QueryProtocol(std::uint32_t number, const std::vector<Release>& catalogue,
                            const AnswerSetting& setting) {
  ProtocolQuery query;
  query.number = number;
  for (const Release& release : catalogue) {
    if (std::find(release.protocols.begin(), release.protocols.end(), number) !=
        release.protocols.end()) {
      query.releases.push_back(&release);
    }
  }
  const std::string protocol = "protocol " + std::to_string(number);
  if (!query.releases.empty()) {
    query.sentence = protocol + ": " + std::to_string(query.releases.size()) +
                     (query.releases.size() == 1 ? " release" : " releases");
    return query;
  }
  query.sentence = protocol + " is not in the catalogue";
  if (setting.front == AnswerFront::kPage) {
    query.nextSteps.push_back(
        "Give this page a client of protocol " + std::to_string(number) +
        ": \"Copy catalogue entry\" gives an entry for it with every fact read; fill in its "
        "line, name and sources, save it as releases.toml and drop it on this page, or add it "
        "to l2buildinfo-scan's own catalogue.");
  } else {
    const std::string place =
        setting.userCatalogueFile
            ? ShownText(*setting.userCatalogueFile, TextSource::kSystem) + " (read at every run)"
            : std::string("a file of your own");
    query.nextSteps.push_back(
        "Scan a client of protocol " + std::to_string(number) +
        " with --draft-entry for a catalogue entry with every fact read; fill in its line, name "
        "and sources and add it to " + place + ", or pass its file with --catalogue FILE.");
  }
  return query;
}

bool ReadProtocolNumbers(std::string_view text, std::vector<std::uint32_t>* numbers,
                         std::string* fault) {
  std::vector<std::uint32_t> read;
  std::set<std::uint32_t> seen;
  std::size_t at = 0;
  while (at < text.size()) {
    if (Separator(text[at])) {
      ++at;
      continue;
    }
    const std::size_t start = at;
    while (at < text.size() && !Separator(text[at])) ++at;
    const std::string_view piece = text.substr(start, at - start);
    const std::optional<std::uint32_t> number = ReadProtocolNumber(piece);
    if (!number) {
      *fault = "\"" + ShownText(piece, TextSource::kSystem) +
               "\" is not a protocol number from 0 to 2147483647";
      return false;
    }
    // Each once, in the order first given; a pasted text may hold very many.
    if (seen.insert(*number).second) read.push_back(*number);
  }
  if (read.empty()) {
    *fault = "no protocol number given";
    return false;
  }
  *numbers = std::move(read);
  return true;
}

}  // namespace l2bi
