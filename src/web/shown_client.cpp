#include "web/shown_client.h"

#include <nlohmann/json.hpp>

#include "report/plain_text.h"

namespace l2bi {
namespace {

using Json = nlohmann::ordered_json;  // the JSON line's type: one copy of its code in the page

std::string Dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

// A text the page shows: controls written as \xHH, long ones cut.
Json Text(const std::string& text, std::size_t limit = kShownCharacters) {
  CutText cut = CutUtf8(ShownText(text, TextSource::kSystem), limit);
  Json shown{{"text", std::move(cut.start)}};
  if (cut.cut) shown["characters"] = cut.characters;
  return shown;
}

const char* StateName(FactState state) {
  switch (state) {
    case FactState::kRead:
      return "read";
    case FactState::kMissing:
      return "missing";
    case FactState::kPending:
      return "pending";
  }
  return "read";
}

Json ReleaseObject(const ClientAnswer& answer) {
  Json candidates = Json::array();
  for (const AnsweredRelease& candidate : answer.candidates) {
    Json sources = Json::array();
    for (const std::string& source : candidate.release->sources) {
      const std::string address = SourceAddress(source);
      sources.push_back(Json{{"text", ShownText(source, TextSource::kSystem)},
                             {"address", address.empty() ? Json(nullptr) : Json(address)}});
    }
    candidates.push_back(Json{{"title", candidate.title},
                              {"reason", candidate.reason},
                              {"sources", std::move(sources)}});
  }
  Json ruledOut = Json::array();
  for (const AnsweredRelease& release : answer.ruledOut) {
    ruledOut.push_back(Json{{"name", release.name}, {"reason", release.reason}});
  }
  return Json{{"settled", answer.settled},
              {"verdict", VerdictName(answer.verdict)},
              {"heading", answer.heading},
              {"sentence", answer.sentence},
              {"candidates", std::move(candidates)},
              {"ruledOut", std::move(ruledOut)}};
}

Json Facts(const ClientAnswer& answer) {
  Json facts = Json::array();
  for (const FactLine& fact : answer.facts) {
    facts.push_back(Json{{"key", fact.key},
                         {"label", fact.label},
                         {"text", Text(fact.text)},
                         {"state", StateName(fact.state)},
                         {"cause", fact.cause ? Text(*fact.cause) : Json(nullptr)}});
  }
  return facts;
}

// What a screen reader says when the answer arrives: the release and the protocol.
std::string Announcement(const ClientAnswer& answer) {
  std::string protocol = "no protocol version";
  for (const FactLine& fact : answer.facts) {
    if (std::string(fact.key) == "protocol" && fact.state == FactState::kRead) {
      protocol = "protocol " + fact.text;
    }
  }
  const std::string release =
      answer.settled ? answer.candidates.front().name : answer.heading;
  return "Result: " + release + ", " + protocol + ".";
}

bool IsAddressCharacter(char c) {
  // RFC 3986's unreserved and reserved characters, and '%' for escapes.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  for (const char allowed : std::string("-._~:/?#[]@!$&'()*+,;=%")) {
    if (c == allowed) return true;
  }
  return false;
}

}  // namespace

CutText CutUtf8(const std::string& text, std::size_t limit) {
  CutText cut;
  std::size_t end = text.size();
  // Over raw bytes: the JSON line of a large text is counted here, and a size-optimised
  // build calls rather than inlines the string's own accessors.
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((bytes[i] & 0xC0) == 0x80) continue;  // 10xxxxxx continues a character
    if (cut.characters == limit) end = i;
    ++cut.characters;
  }
  cut.cut = cut.characters > limit;
  cut.start = cut.cut ? text.substr(0, end) : text;
  return cut;
}

std::string SourceAddress(const std::string& source) {
  std::size_t scheme = 0;
  if (source.rfind("https://", 0) == 0) {
    scheme = 8;
  } else if (source.rfind("http://", 0) == 0) {
    scheme = 7;
  } else {
    return std::string();
  }
  std::size_t end = scheme;
  while (end < source.size() && IsAddressCharacter(source[end])) ++end;
  // "https://host/page: what it says": the colon before the words is not the address's.
  while (end > scheme && (source[end - 1] == ':' || source[end - 1] == ',' ||
                          source[end - 1] == '.' || source[end - 1] == ';')) {
    --end;
  }
  if (end == scheme) return std::string();
  // An address ends at a space or the end; anything else after it is not an address.
  if (end < source.size() && source[end] != ' ' && source[end] != ':' && source[end] != ',') {
    return std::string();
  }
  return source.substr(0, end);
}

std::string ShownClientJson(const ClientFiles& files, const ClientAnswer& answer,
                            bool infoTxtWritten, const std::string* jsonLine) {
  Json shownFiles = Json::array({Text(files.engine)});
  if (files.core) shownFiles.push_back(Text(*files.core));
  Json problems = Json::array();
  for (const Problem& problem : answer.problems) problems.push_back(Text(problem.text));
  Json steps = Json::array();
  for (const std::string& step : answer.nextSteps) steps.push_back(step);
  Json shown;
  shown["folder"] = Text(files.folder);
  shown["files"] = std::move(shownFiles);
  shown["release"] = ReleaseObject(answer);
  shown["facts"] = Facts(answer);
  shown["problems"] = std::move(problems);
  shown["nextSteps"] = std::move(steps);
  shown["announcement"] = Announcement(answer);
  shown["actionNote"] =
      infoTxtWritten ? "" : "l2buildinfo.exe would write no info.txt for this client.";
  shown["jsonLine"] = jsonLine ? Text(*jsonLine, kShownJsonLineCharacters) : Json(nullptr);
  return Dump(shown);
}

}  // namespace l2bi
