#include "web/shown_client.h"

#include <algorithm>

#include <cstring>
#include <optional>

#include <nlohmann/json.hpp>

#include "client/info_txt.h"
#include "client/run_summary.h"
#include "report/build_date.h"
#include "report/plain_text.h"
#include "web/page_text.h"
#include "web/shown_sources.h"

namespace l2bi {
namespace {

using Json = nlohmann::ordered_json;  // the JSON line's type: one copy of its code in the page

std::string Dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

// A text already shown (its controls written as \xHH), cut to `limit` characters; `more`
// characters of it were cut before.
Json ShownCut(const std::string& shownText, std::size_t limit, std::size_t more = 0) {
  CutText cut = CutUtf8(shownText, limit);
  Json shown;
  shown["text"] = std::move(cut.start);
  if (cut.cut || more > 0) {
    const std::size_t characters = cut.characters + more;
    shown["characters"] = characters;
    shown["more"] = "\xE2\x80\xA6 (" + GroupedNumber(characters) + " characters in all)";
  }
  return shown;
}

// A text the page shows: controls written as \xHH, long ones cut.
Json Text(const std::string& text, std::size_t limit = kShownCharacters) {
  return ShownCut(ShownText(text, TextSource::kSystem), limit);
}

// Cuts `text` when it is longer than kLongTextBytes, and adds to `more` how many more
// characters the whole showed as than what is left.
void CutLongText(std::optional<std::string>& text, TextSource source, std::size_t& more) {
  if (!text || text->size() <= kLongTextBytes) return;
  std::size_t end = kLongTextBytes;
  if (source == TextSource::kSystem) {
    while (end > 0 && (static_cast<unsigned char>((*text)[end]) & 0xC0) == 0x80) --end;
  }
  const std::size_t whole = ShownLength(*text, source);
  *text = text->substr(0, end);
  more += whole - ShownLength(*text, source);
}

void CutLibraryTexts(LibraryFacts& library, std::map<std::string, std::size_t>& more,
                     const char* pdbKey, const char* versionKey) {
  std::size_t pdb = 0;
  std::size_t version = 0;
  CutLongText(library.pdbPath, TextSource::kLibrary, pdb);
  // The version strings were UTF-16 in the file and are UTF-8 now.
  CutLongText(library.fileVersion, TextSource::kSystem, version);
  CutLongText(library.productVersion, TextSource::kSystem, version);
  CutLongText(library.productName, TextSource::kSystem, version);
  if (pdb > 0) more[pdbKey] = pdb;
  if (version > 0) more[versionKey] = version;
}

std::string Counted(std::size_t count, const char* one, const char* many) {
  return GroupedNumber(count) + " " + (count == 1 ? one : many);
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
    Json sources = ShownSources(*candidate.release);
    Json& shown = candidates.emplace_back();
    shown["title"] = candidate.title;
    shown["reason"] = candidate.reason;
    shown["sourcesTitle"] = Counted(sources.size(), "source", "sources");
    shown["sources"] = std::move(sources);
  }
  Json ruledOut = Json::array();
  for (const AnsweredRelease& release : answer.ruledOut) {
    Json& shown = ruledOut.emplace_back();
    shown["name"] = release.name;
    shown["reason"] = release.reason;
  }
  Json release;
  release["settled"] = answer.settled;
  release["verdict"] = VerdictName(answer.verdict);
  release["heading"] = answer.heading;
  // A release settled is told by its reason, shown under the heading; the sentence would say
  // the same again ("protocol 152 and the build date fit this release").
  release["sentence"] = answer.settled ? std::string() : answer.sentence;
  release["candidates"] = std::move(candidates);
  release["ruledOut"] = std::move(ruledOut);
  return release;
}

Json Strings(const std::vector<std::string>& texts) {
  Json array = Json::array();
  for (const std::string& text : texts) array.push_back(text);
  return array;
}

// Each server's verdict: its sentence, and whether it accepts the client (null: no number).
Json Servers(const ClientAnswer& answer) {
  Json servers = Json::array();
  for (const ServerVerdict& verdict : answer.servers) {
    Json& shown = servers.emplace_back();
    shown["text"] = verdict.text;
    shown["accepts"] = verdict.accepts ? Json(*verdict.accepts) : Json(nullptr);
  }
  return servers;
}

Json Facts(const ClientAnswer& answer, const std::map<std::string, std::size_t>& moreCharacters) {
  Json facts = Json::array();
  for (const FactLine& fact : answer.facts) {
    Json& shown = facts.emplace_back();
    shown["key"] = fact.key;
    shown["label"] = fact.label;
    const auto more = moreCharacters.find(fact.key);
    shown["text"] = ShownCut(fact.text, kShownCharacters,
                             more == moreCharacters.end() ? 0 : more->second);
    shown["state"] = StateName(fact.state);
    shown["cause"] = fact.cause ? Text(*fact.cause) : Json(nullptr);
  }
  return facts;
}

const FactLine* FindFact(const ClientAnswer& answer, const char* key) {
  for (const FactLine& fact : answer.facts) {
    if (std::strcmp(fact.key, key) == 0) return &fact;
  }
  return nullptr;
}

// The release's title when it is settled, else what the verdict is.
const std::string& ReleaseTitle(const ClientAnswer& answer) {
  return answer.settled ? answer.candidates.front().title : answer.heading;
}

// The client's line in the list of several.
Json Row(const ClientFiles& files, const ClientFacts& facts, const ClientAnswer& answer) {
  const FactLine* protocol = FindFact(answer, "protocol");
  const FactLine* built = FindFact(answer, "built");
  const std::size_t problems = answer.problems.size();
  Json row;
  row["place"] = Text(PlaceName(files));
  row["release"] = ReleaseTitle(answer);
  row["protocol"] = protocol ? protocol->text : std::string();
  row["built"] = facts.engine.buildTimestamp ? FormatIsoDay(*facts.engine.buildTimestamp)
                                             : built ? built->text : std::string();
  row["problems"] = problems == 0 ? std::string() : Counted(problems, "problem", "problems");
  return row;
}

// What a screen reader says when the answer arrives: the release and the protocol.
std::string Announcement(const ClientAnswer& answer) {
  const FactLine* fact = FindFact(answer, "protocol");
  const std::string protocol = fact != nullptr && fact->state == FactState::kRead
                                   ? "protocol " + fact->text
                                   : std::string("no protocol version");
  const std::string release = answer.settled ? answer.candidates.front().name : answer.heading;
  return "Result: " + release + ", " + protocol + ".";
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


ShownFacts CutLongTexts(const ClientFacts& facts) {
  ShownFacts shown{facts, {}};
  std::size_t protocolText = 0;
  CutLongText(shown.facts.engine.protocolText, TextSource::kLibrary, protocolText);
  if (protocolText > 0) shown.moreCharacters["protocolText"] = protocolText;
  CutLibraryTexts(shown.facts.engine.library, shown.moreCharacters, "enginePdb", "engineVersion");
  if (shown.facts.core) {
    std::size_t buildPath = 0;
    CutLongText(shown.facts.core->buildPath, TextSource::kLibrary, buildPath);
    if (buildPath > 0) shown.moreCharacters["buildPath"] = buildPath;
    CutLibraryTexts(shown.facts.core->library, shown.moreCharacters, "corePdb", "coreVersion");
  }
  return shown;
}

std::string ShownClientJson(const ClientFiles& files, const ClientFacts& facts,
                            const ClientAnswer& answer, bool infoTxtWritten,
                            const std::string* jsonLine,
                            const std::map<std::string, std::size_t>& moreCharacters) {
  Json shownFiles = Json::array();
  shownFiles.push_back(Text(files.engine));
  if (files.core) shownFiles.push_back(Text(*files.core));
  Json problems = Json::array();
  for (const Problem& problem : answer.problems) problems.push_back(Text(problem.text));
  Json steps = Json::array();
  // The step that tells what "Copy catalogue entry" gives, where the page puts that button.
  int entryStep = -1;
  for (const std::string& step : answer.nextSteps) {
    if (entryStep < 0 && step.find("\"Copy catalogue entry\"") != std::string::npos) {
      entryStep = static_cast<int>(steps.size());
    }
    steps.push_back(step);
  }
  // Only the libraries were given: the file cipher is not known, which is no problem of the
  // client's but is not "every fact was read" either.
  const bool cipherUnknown = std::any_of(answer.facts.begin(), answer.facts.end(), [](const FactLine& fact) {
    return std::strcmp(fact.key, "fileCipher") == 0 && fact.text == kFileCipherNotGiven;
  });
  Json shown;
  shown["folder"] = Text(files.folder);
  shown["files"] = std::move(shownFiles);
  shown["row"] = Row(files, facts, answer);
  shown["release"] = ReleaseObject(answer);
  shown["facts"] = Facts(answer, moreCharacters);
  shown["problems"] = std::move(problems);
  // Whether the list's closing summary counts the client among those with problems.
  shown["withProblems"] = HasProblems(answer);
  shown["noProblems"] = !answer.problems.empty() ? ""
                        : cipherUnknown         ? "None in the libraries given; the file cipher needs "
                                                  "the client's folder."
                                                : "None: every fact was read.";
  shown["nextSteps"] = std::move(steps);
  shown["hints"] = Strings(answer.hints);
  shown["servers"] = Servers(answer);
  shown["entryStep"] = entryStep;
  shown["announcement"] = Announcement(answer);
  shown["actionNote"] = infoTxtWritten ? "" : "No info.txt: " + NoInfoTxtReason(facts) + ".";
  // The line as "Copy JSON" copies it: its strings hold no control for ShownText to write
  // out, so what a person copies from the panel is the same JSON.
  shown["jsonLine"] = jsonLine ? ShownCut(*jsonLine, kShownJsonLineCharacters) : Json(nullptr);
  return Dump(shown);
}

}  // namespace l2bi
