#include "web/shown_client.h"

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

#include "catalogue/folder_claim.h"
#include "catalogue/release_match.h"
#include "client/client_json.h"
#include "report/build_date.h"

namespace l2bi {
namespace {

using Json = nlohmann::ordered_json;  // the JSON line's type: one copy of its code in the page

// Library texts have no known code page: the JSON line makes each byte one character.
CutText CutLatin1(const std::string& text, std::size_t limit) {
  CutText cut;
  cut.characters = text.size();
  cut.cut = text.size() > limit;
  cut.start = cut.cut ? text.substr(0, limit) : text;
  return cut;
}

// Cuts texts for the shown facts and notes, under the member's name, the full length of
// each one that was cut.
class Cutter {
 public:
  std::string Utf8(const std::string& text, const char* member) {
    return Keep(CutUtf8(text, kShownCharacters), member);
  }
  std::string Latin1(const std::string& text, const char* member) {
    return Keep(CutLatin1(text, kShownCharacters), member);
  }
  // A library's texts, their counts under "libraries" and the library's name.
  LibraryFacts Library(const LibraryFacts& library, const char* name) {
    LibraryFacts shown;
    const auto keep = [&](CutText cut, const char* member) {
      if (cut.cut) counts_["libraries"][name][member] = cut.characters;
      return std::move(cut.start);
    };
    if (library.pdbPath) shown.pdbPath = keep(CutLatin1(*library.pdbPath, kShownCharacters), "pdbPath");
    shown.debugTimestamp = library.debugTimestamp;
    if (library.fileVersion) {
      shown.fileVersion = keep(CutUtf8(*library.fileVersion, kShownCharacters), "fileVersion");
    }
    if (library.productVersion) {
      shown.productVersion = keep(CutUtf8(*library.productVersion, kShownCharacters), "productVersion");
    }
    if (library.productName) {
      shown.productName = keep(CutUtf8(*library.productName, kShownCharacters), "productName");
    }
    shown.sha256 = library.sha256;
    return shown;
  }
  std::string JsonLine(const std::string& line) {
    return Keep(CutUtf8(line, kShownJsonLineCharacters), "jsonLine");
  }
  // Each problem, with the counts of the cut ones in an array beside them.
  std::vector<std::string> Problems(const std::vector<std::string>& problems) {
    std::vector<std::string> shown;
    Json counts = Json::array();
    bool anyCut = false;
    for (const std::string& problem : problems) {
      CutText cut = CutUtf8(problem, kShownCharacters);
      counts.push_back(cut.cut ? Json(cut.characters) : Json(nullptr));
      anyCut = anyCut || cut.cut;
      shown.push_back(std::move(cut.start));
    }
    if (anyCut) counts_["problems"] = std::move(counts);
    return shown;
  }
  const Json& counts() const { return counts_; }

 private:
  std::string Keep(CutText cut, const char* member) {
    if (cut.cut) counts_[member] = cut.characters;
    return std::move(cut.start);
  }

  Json counts_ = Json::object();
};

const char* VerdictName(MatchVerdict verdict) {
  switch (verdict) {
    case MatchVerdict::kNoVersion:
      return "noVersion";
    case MatchVerdict::kUnknownNumber:
      return "unknownNumber";
    case MatchVerdict::kExact:
      return "exact";
    case MatchVerdict::kOne:
      return "one";
    case MatchVerdict::kAmbiguous:
      return "ambiguous";
    case MatchVerdict::kDateFitsNone:
      return "dateFitsNone";
  }
  return "noVersion";
}

// The claim as the folder's name wrote it, and what the files say to it; a disagreement is
// one of the problems already, so it is only pointed at.
Json FolderClaimSentence(const std::optional<FolderClaim>& claim, const ClientFacts& facts) {
  if (!claim) return Json(nullptr);
  std::string day;
  for (const char c : claim->date) {
    if (c != '-') day += c;
  }
  std::string sentence = claim->region + "-P" + std::to_string(claim->protocol) + "-D" + day;
  if (CompareFolderClaim(*claim, facts.protocolVersion, facts.buildTimestamp)) {
    sentence += ": the files disagree (see the problems)";
  } else if (facts.protocolVersion) {
    sentence += ": agrees with the files";
  } else {
    sentence += ": the files give no protocol version to compare";
  }
  return Json(sentence);
}

Json DebugDate(const std::optional<LibraryFacts>& library) {
  return library && library->debugTimestamp ? Json(FormatIsoDate(*library->debugTimestamp))
                                            : Json(nullptr);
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

std::string ShownClientJson(const ClientFiles& files, const ClientFacts& facts,
                            const ClientIdentity& identity, bool withHashes,
                            const std::string* jsonLine) {
  Cutter cutter;
  ClientFiles shownFiles;
  shownFiles.folder = cutter.Utf8(files.folder, "folder");
  shownFiles.engine = cutter.Utf8(files.engine, "engine");
  if (files.core) shownFiles.core = cutter.Utf8(*files.core, "core");

  // Member by member rather than a copy of the whole record: a copy would hold every long
  // text twice, in a tab that may be short of memory already.
  ClientFacts shown;
  if (facts.protocolText) shown.protocolText = cutter.Latin1(*facts.protocolText, "protocolText");
  shown.protocolVersion = facts.protocolVersion;
  shown.buildTimestamp = facts.buildTimestamp;
  shown.coreInspected = facts.coreInspected;
  if (facts.buildPath) shown.buildPath = cutter.Latin1(*facts.buildPath, "buildPath");
  if (facts.exportForwardedTo) {
    shown.exportForwardedTo = CutLatin1(*facts.exportForwardedTo, kShownCharacters).start;
  }
  if (facts.engineLibrary) shown.engineLibrary = cutter.Library(*facts.engineLibrary, "engine");
  if (facts.coreLibrary) shown.coreLibrary = cutter.Library(*facts.coreLibrary, "core");
  shown.fileCiphers = facts.fileCiphers;
  shown.problems = cutter.Problems(facts.problems);

  const Json release = {{"verdict", VerdictName(identity.releases.verdict)},
                        {"sentence", DescribeMatch(identity.releases)}};
  const Json debugDates = {{"engine", DebugDate(facts.engineLibrary)},
                           {"core", DebugDate(facts.coreLibrary)}};
  const Json line = jsonLine ? Json(cutter.JsonLine(*jsonLine)) : Json(nullptr);
  const auto dump = [](const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
  };
  return "{\"facts\":" + ClientJsonLine(shownFiles, shown, identity, withHashes) +
         ",\"release\":" + dump(release) +
         ",\"folderClaim\":" + dump(FolderClaimSentence(identity.folderClaim, facts)) +
         ",\"debugDates\":" + dump(debugDates) + ",\"jsonLine\":" + dump(line) +
         ",\"cut\":" + dump(cutter.counts()) + "}";
}

}  // namespace l2bi
