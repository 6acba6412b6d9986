#include "client/client_json.h"

#include <nlohmann/json.hpp>

#include "client/client_identity.h"
#include "report/build_date.h"
#include "report/plain_text.h"

namespace l2bi {
namespace {

using Json = nlohmann::ordered_json;

Json OptionalText(const std::optional<std::string>& bytes) {
  return bytes ? Json(Latin1ToUtf8(*bytes)) : Json(nullptr);
}

}  // namespace

namespace {

Json Strings(const std::vector<std::string>& texts) {
  Json array = Json::array();
  for (const std::string& text : texts) array.push_back(text);
  return array;
}

Json ReleaseObject(const Release& release) {
  Json object;
  object["line"] = release.line;
  object["name"] = release.name;
  object["regions"] = Strings(release.regions);
  object["protocols"] = Json(release.protocols);
  object["confidence"] = ConfidenceName(release.confidence);
  object["sources"] = Strings(release.sources);
  return object;
}

Json LibraryObject(const std::optional<LibraryFacts>& library, bool withHash) {
  if (!library) return Json(nullptr);
  Json object;
  object["pdbPath"] = OptionalText(library->pdbPath);
  object["debugTimestamp"] = library->debugTimestamp ? Json(*library->debugTimestamp) : Json(nullptr);
  // The version strings were UTF-16 in the file and are UTF-8 already.
  const auto utf8 = [](const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
  };
  object["fileVersion"] = utf8(library->fileVersion);
  object["productVersion"] = utf8(library->productVersion);
  object["productName"] = utf8(library->productName);
  if (withHash) object["sha256"] = utf8(library->sha256);
  return object;
}

// The nine members every line has had from the start, in their order.
Json ClientObject(const ClientFiles& files, const ClientFacts& facts) {
  Json line;
  line["folder"] = files.folder;
  line["engine"] = files.engine;
  line["core"] = files.core ? Json(*files.core) : Json(nullptr);
  line["protocolText"] = OptionalText(facts.protocolText);
  line["protocolVersion"] = facts.protocolVersion ? Json(*facts.protocolVersion) : Json(nullptr);
  line["buildTimestamp"] = facts.buildTimestamp ? Json(*facts.buildTimestamp) : Json(nullptr);
  line["buildDate"] =
      facts.buildTimestamp ? Json(FormatIsoDate(*facts.buildTimestamp)) : Json(nullptr);
  line["buildPath"] = OptionalText(facts.buildPath);
  line["problems"] = Json::array();
  for (const std::string& problem : facts.problems) line["problems"].push_back(problem);
  return line;
}

std::string Dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

std::string ReleaseJsonLine(const Release& release) {
  Json line = ReleaseObject(release);
  line["built"] = release.builtFrom && release.builtTo
                      ? Json::array({FormatIsoDay(*release.builtFrom), FormatIsoDay(*release.builtTo)})
                      : Json(nullptr);
  line["sha256"] = Strings(release.sha256);
  line["origin"] = release.origin;
  return Dump(line);
}

std::string ClientJsonLine(const ClientFiles& files, const ClientFacts& facts,
                           const ClientIdentity& identity, bool withHashes) {
  Json line = ClientObject(files, facts);
  Json releases = Json::array();
  for (const ReleaseCandidate& candidate : identity.releases.candidates) {
    Json release = ReleaseObject(*candidate.release);
    release["match"] = MatchKindName(candidate.match);
    releases.push_back(std::move(release));
  }
  line["releases"] = std::move(releases);
  if (identity.folderClaim) {
    line["folderClaim"] = Json{{"region", identity.folderClaim->region},
                               {"protocol", identity.folderClaim->protocol},
                               {"date", identity.folderClaim->date}};
  } else {
    line["folderClaim"] = nullptr;
  }
  Json ciphers = Json::object();
  for (const auto& [number, count] : facts.fileCiphers) ciphers[std::to_string(number)] = count;
  line["fileCiphers"] = std::move(ciphers);
  line["libraries"] = Json{{"engine", LibraryObject(facts.engineLibrary, withHashes)},
                           {"core", LibraryObject(facts.coreLibrary, withHashes)}};
  return Dump(line);
}


}  // namespace l2bi
