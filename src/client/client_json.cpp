#include "client/client_json.h"

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "client/client_answer.h"

#include "report/build_date.h"
#include "report/plain_text.h"

namespace l2bi {
namespace {

using Json = nlohmann::ordered_json;

Json OptionalText(const std::optional<std::string>& bytes) {
  return bytes ? Json(Latin1ToUtf8(*bytes)) : Json(nullptr);
}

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

Json LibraryObject(const LibraryFacts* library, bool withHash) {
  if (library == nullptr) return Json(nullptr);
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
Json ClientObject(const ClientFiles& files, const ClientFacts& facts,
                  const std::vector<Problem>& problems) {
  const EngineFacts& engine = facts.engine;
  Json line;
  line["folder"] = files.folder;
  line["engine"] = files.engine;
  line["core"] = files.core ? Json(*files.core) : Json(nullptr);
  line["protocolText"] = OptionalText(engine.protocolText);
  line["protocolVersion"] = engine.protocolVersion ? Json(*engine.protocolVersion) : Json(nullptr);
  line["buildTimestamp"] = engine.buildTimestamp ? Json(*engine.buildTimestamp) : Json(nullptr);
  line["buildDate"] =
      engine.buildTimestamp ? Json(FormatIsoDate(*engine.buildTimestamp)) : Json(nullptr);
  line["buildPath"] = OptionalText(facts.core ? facts.core->buildPath : std::nullopt);
  line["problems"] = Json::array();
  for (const Problem& problem : problems) line["problems"].push_back(problem.text);
  return line;
}

// The character of the `length` bytes of UTF-8 at `at`, which are known to be one.
std::uint32_t Utf8Character(std::string_view text, std::size_t at, std::size_t length) {
  const auto byte = [&text, at](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[at + k])); };
  if (length == 1) return byte(0);
  if (length == 2) return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
  return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
}

// How many bytes at `at` make a character that a terminal or a page obeys rather than shows
// and that the dump leaves as it is: DEL, a C1 control (C2 80 to C2 9F) or a bidirectional
// control. 0 for any other.
std::size_t ObeyedLength(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte == 0x7F) return 1;
  if (byte == 0xC2 && at + 1 < text.size()) {
    const auto next = static_cast<unsigned char>(text[at + 1]);
    if (next >= 0x80 && next < 0xA0) return 2;
  }
  return BidiControlLength(text, at);
}

// The JSON text of `json`, with the characters ObeyedLength finds written as \u escapes, as
// the dump writes the C0 controls: the line stays the same JSON, and a terminal or a page
// that shows it shows those characters rather than obeying them. Outside its strings the
// text is ASCII, so each of them stands inside a string.
std::string Dump(const Json& json) {
  const std::string text = json.dump(-1, ' ', false, Json::error_handler_t::replace);
  static const char kDigits[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const std::size_t length = ObeyedLength(text, at);
    if (length == 0) continue;
    escaped.append(text, from, at - from);
    const std::uint32_t character = Utf8Character(text, at, length);
    escaped += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) escaped += kDigits[(character >> shift) & 0xF];
    at += length - 1;
    from = at + 1;
  }
  escaped.append(text, from, std::string::npos);
  return escaped;
}

Json Window(const Release& release) {
  if (!release.builtFrom && !release.builtTo) return Json(nullptr);
  const auto day = [](const std::optional<std::uint32_t>& end) {
    return end ? Json(FormatIsoDay(*end)) : Json(nullptr);
  };
  return Json::array({day(release.builtFrom), day(release.builtTo)});
}

// A catalogue entry with all it says, as --list-releases and a protocol query give it.
Json CatalogueEntry(const Release& release) {
  Json line = ReleaseObject(release);
  // "built" has always been a closed window or null; "window" may be open at one end.
  line["built"] = release.builtFrom && release.builtTo
                      ? Json::array({FormatIsoDay(*release.builtFrom), FormatIsoDay(*release.builtTo)})
                      : Json(nullptr);
  line["window"] = Window(release);
  line["windowBasis"] = Json{{"from", release.fromBasis ? Json(*release.fromBasis) : Json(nullptr)},
                             {"to", release.toBasis ? Json(*release.toBasis) : Json(nullptr)}};
  line["disputes"] = Strings(release.disputes);
  line["sha256"] = Strings(release.sha256);
  line["origin"] = release.origin;
  return line;
}

// {"line","name","protocols"} of each release.
Json ReleasesNamed(const std::vector<const Release*>& releases) {
  Json array = Json::array();
  for (const Release* release : releases) {
    array.push_back(Json{{"line", release->line}, {"name", release->name},
                         {"protocols", Json(release->protocols)}});
  }
  return array;
}

Json ServerObject(const ServerVerdict& verdict) {
  Json object;
  object["file"] = verdict.file;
  object["line"] = verdict.line;
  object["at"] = verdict.file + ":" + std::to_string(verdict.line);
  object["accepts"] = verdict.accepts ? Json(*verdict.accepts) : Json(nullptr);
  object["accepted"] = verdict.from ? Json(nullptr) : Json(verdict.listed);
  object["range"] = verdict.from && verdict.to ? Json::array({*verdict.from, *verdict.to}) : Json(nullptr);
  object["releases"] = ReleasesNamed(verdict.releases);
  return object;
}

}  // namespace

std::string ReleaseJsonLine(const Release& release) { return Dump(CatalogueEntry(release)); }

std::string ProtocolJsonLine(const ProtocolQuery& query) {
  Json line;
  line["protocol"] = query.number;
  line["known"] = !query.releases.empty();
  Json releases = Json::array();
  for (const Release* release : query.releases) releases.push_back(CatalogueEntry(*release));
  line["releases"] = std::move(releases);
  line["sentence"] = query.sentence;
  line["next"] = Strings(query.nextSteps);
  return Dump(line);
}

std::string ClientJsonLine(const ClientFiles& files, const ClientFacts& facts,
                           const ClientAnswer& answer, bool withHashes) {
  Json line = ClientObject(files, facts, answer.problems);
  Json releases = Json::array();
  for (const AnsweredRelease& candidate : answer.candidates) {
    Json release = ReleaseObject(*candidate.release);
    release["match"] = MatchKindName(candidate.match);
    release["window"] = Window(*candidate.release);
    release["reason"] = candidate.reason;
    releases.push_back(std::move(release));
  }
  line["releases"] = std::move(releases);
  Json ruledOut = Json::array();
  for (const AnsweredRelease& release : answer.ruledOut) {
    ruledOut.push_back(Json{{"line", release.release->line},
                            {"name", release.release->name},
                            {"reason", release.reason}});
  }
  line["ruledOut"] = std::move(ruledOut);
  if (answer.folderClaim) {
    line["folderClaim"] = Json{{"region", answer.folderClaim->region},
                               {"protocol", answer.folderClaim->protocol},
                               {"date", answer.folderClaim->date}};
  } else {
    line["folderClaim"] = nullptr;
  }
  Json ciphers = Json::object();
  for (const auto& [number, count] : facts.fileCiphers) ciphers[std::to_string(number)] = count;
  line["fileCiphers"] = std::move(ciphers);
  line["libraries"] =
      Json{{"engine", LibraryObject(&facts.engine.library, withHashes)},
           {"core", LibraryObject(facts.core ? &facts.core->library : nullptr, withHashes)}};
  line["verdict"] = VerdictName(answer.verdict);
  line["archive"] = files.archive ? Json(*files.archive) : Json(nullptr);
  line["dateFits"] = ReleasesNamed(answer.dateFits);
  // Every server's configuration given has a verdict on every client.
  if (!answer.servers.empty()) {
    Json servers = Json::array();
    for (const ServerVerdict& verdict : answer.servers) servers.push_back(ServerObject(verdict));
    line["server"] = std::move(servers);
  } else {
    line["server"] = nullptr;
  }
  return Dump(line);
}

}  // namespace l2bi
