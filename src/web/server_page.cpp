#include "web/server_page.h"

#include <nlohmann/json.hpp>

#include "client/protocol_query.h"
#include "report/plain_text.h"
#include "web/page_text.h"
#include "web/shown_sources.h"

namespace l2bi {
namespace {

using Json = nlohmann::ordered_json;

constexpr char kNoneInForce[] = " No server's configuration is in force.";

std::string Shown(const std::string& text) { return ShownText(text, TextSource::kSystem); }

Json ShownRelease(const Release& release) {
  Json shown;
  shown["title"] = ReleaseTitle(release);
  shown["protocols"] =
      (release.protocols.size() == 1 ? "protocol " : "protocols ") + ProtocolNumbers(release);
  const std::string window = WindowText(release);
  shown["window"] = window.empty() ? std::string("no window: no dated sign") : "built " + window;
  Json basis = Json::array();
  if (release.fromBasis) basis.push_back("from: " + Shown(*release.fromBasis));
  if (release.toBasis) basis.push_back("to: " + Shown(*release.toBasis));
  shown["basis"] = std::move(basis);
  shown["sourcesTitle"] = GroupedNumber(release.sources.size()) +
                          (release.sources.size() == 1 ? " source" : " sources");
  shown["sources"] = ShownSources(release);
  return shown;
}

}  // namespace

bool ServerFromNumbers(const std::string& name, const std::uint32_t* numbers, std::uint32_t count,
                       const std::string& setting, ServerConfiguration* server) {
  // The key's line, whether it is a range, the range's ends, then a list's numbers.
  if (numbers == nullptr || count < 4 || numbers[1] > 1) return false;
  const bool range = numbers[1] == 1;
  if (range ? count != 4 || numbers[2] > numbers[3] : count == 4) return false;
  ServerConfiguration read{name, {}};
  read.protocols.line = numbers[0];
  if (range) {
    read.protocols.from = numbers[2];
    read.protocols.to = numbers[3];
  } else {
    read.protocols.listed.assign(numbers + 4, numbers + count);
  }
  read.protocols.setting = setting;
  *server = std::move(read);
  return true;
}

std::string ServerInForce(const ServerConfiguration& server) {
  return "Each client is held against " + Shown(server.file) + ":" +
         std::to_string(server.protocols.line) + " " + Shown(server.protocols.setting) + ".";
}

std::string ServerRefused(const std::string& name, const std::string& fault) {
  return Shown(name + ":" + fault) + "." + kNoneInForce;
}

std::string ServerNotRead(const std::string& name, const std::string& browserReason) {
  return Shown(name + (browserReason.empty()
                           ? ": is larger than " + std::to_string(kMaxServerFileSize) + " bytes"
                           : ": cannot be read: " + browserReason)) +
         "." + kNoneInForce;
}

std::string ProtocolAnswersJson(std::string_view text, const std::vector<Release>& catalogue) {
  Json shown;
  std::vector<std::uint32_t> numbers;
  std::string fault;
  Json answers = Json::array();
  std::string announcement;
  if (!ReadProtocolNumbers(text, &numbers, &fault)) {
    shown["error"] = fault + ": type protocol numbers separated by commas, as 152, 273.";
  } else {
    shown["error"] = "";
    AnswerSetting setting;
    setting.front = AnswerFront::kPage;
    for (const std::uint32_t number : numbers) {
      const ProtocolQuery query = QueryProtocol(number, catalogue, setting);
      Json& answer = answers.emplace_back();
      answer["sentence"] = query.sentence;
      answer["known"] = !query.releases.empty();
      Json releases = Json::array();
      for (const Release* release : query.releases) releases.push_back(ShownRelease(*release));
      answer["releases"] = std::move(releases);
      answer["nextSteps"] = query.nextSteps;
      announcement += (announcement.empty() ? "" : "; ") + query.sentence;
    }
    announcement += ".";
  }
  shown["announcement"] = announcement;
  shown["answers"] = std::move(answers);
  return shown.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace l2bi
