#include "client/client_answer.h"

#include <algorithm>

#include "client/date_fits.h"
#include "report/build_date.h"
#include "report/plain_text.h"

namespace l2bi {
namespace {

constexpr char kDot[] = " \xC2\xB7 ";     // " · ", between the parts of one value
constexpr char kTimes[] = "\xC3\x97";     // "×", before a count
constexpr char kEllipsis[] = " \xE2\x80\xA6 ";  // " … ", between a window's two days

std::string Shown(const std::string& text) { return ShownText(text, TextSource::kSystem); }
std::string ShownLibrary(const std::string& bytes) { return ShownText(bytes, TextSource::kLibrary); }

std::string Joined(const std::vector<std::string>& parts, const char* separator) {
  std::string joined;
  for (const std::string& part : parts) {
    if (!joined.empty()) joined += separator;
    joined += part;
  }
  return joined;
}

std::string Day(std::uint32_t timestamp) { return FormatIsoDay(timestamp); }

// How a candidate matched, or why an entry that holds the number was ruled out.
std::string Reason(const ReleaseCandidate& candidate, const ReleaseMatch& match, bool ruledOut) {
  const Release& release = *candidate.release;
  const std::string protocol =
      match.protocolVersion ? "protocol " + std::to_string(*match.protocolVersion) : "protocol";
  const std::string built = match.buildTimestamp ? "built " + Day(*match.buildTimestamp) : "";
  const std::string window = WindowText(release);
  if (ruledOut) {
    if (match.verdict == MatchVerdict::kExact) {
      return "the engine's SHA-256 is listed for another release";
    }
    return built + ", outside " + window;
  }
  switch (candidate.match) {
    case MatchKind::kSha256:
      return "the engine's SHA-256";
    case MatchKind::kProtocolAndDate:
      return candidate.fit == DateFit::kNear
                 ? protocol + " and " + built + ", within " +
                       std::to_string(kWindowMarginSeconds / kSecondsPerDay) + " days of " + window
                 : protocol + " and " + built + ", inside " + window;
    case MatchKind::kProtocol:
      break;
  }
  switch (candidate.fit) {
    case DateFit::kNoDate:
      return protocol + " only: the engine's build date is not known";
    case DateFit::kNoWindow:
      return protocol + " only: this release has no dated window";
    case DateFit::kOutside:
      return protocol + ", but " + built + ", outside " + window;
    case DateFit::kInside:
    case DateFit::kNear:
      break;
  }
  return protocol;
}

AnsweredRelease Answered(const ReleaseCandidate& candidate, const ReleaseMatch& match,
                         bool ruledOut) {
  const Release& release = *candidate.release;
  AnsweredRelease answered{&release, candidate.match, candidate.fit, ReleaseName(release),
                           std::string(), Reason(candidate, match, ruledOut)};
  answered.title = answered.name + kDot + ConfidenceName(release.confidence) + " confidence";
  return answered;
}

const char* VerdictHeading(MatchVerdict verdict) {
  switch (verdict) {
    case MatchVerdict::kNoVersion:
      return "Not known";
    case MatchVerdict::kUnknownNumber:
      return "Not in the catalogue";
    case MatchVerdict::kExact:
      return "Listed for several releases";
    case MatchVerdict::kOne:
      return "One release";
    case MatchVerdict::kAmbiguous:
      return "Could not be told apart";
    case MatchVerdict::kDateFitsNone:
      return "The build date fits none of the releases";
  }
  return "Not known";
}

// One sentence for people that says how sure the match is.
std::string DescribeMatch(const ReleaseMatch& match) {
  const std::string protocol =
      match.protocolVersion ? "protocol " + std::to_string(*match.protocolVersion) : "the protocol";
  const std::string count = std::to_string(match.candidates.size());
  switch (match.verdict) {
    case MatchVerdict::kNoVersion:
      return "the files give no protocol version to look up";
    case MatchVerdict::kUnknownNumber:
      return protocol + " is not in the catalogue";
    case MatchVerdict::kExact:
      return match.candidates.size() == 1
                 ? "the engine's SHA-256 is listed for this release"
                 : "the engine's SHA-256 is listed for " + count + " releases";
    case MatchVerdict::kOne:
      return !match.candidates.empty() && match.candidates[0].match == MatchKind::kProtocolAndDate
                 ? protocol + " and the build date fit this release"
                 : protocol + " fits this release";
    case MatchVerdict::kAmbiguous:
      return protocol + " fits " + count + " releases that the files could not tell apart";
    case MatchVerdict::kDateFitsNone:
      return match.candidates.size() == 1
                 ? protocol + " belongs to one release, but the build date does not fit it"
                 : protocol + " belongs to " + count +
                       " releases, but the build date fits none of them";
  }
  return std::string();
}

// The first problem of `place`: what stopped that library's facts, if anything did.
std::optional<std::string> FirstProblem(const std::vector<Problem>& problems, ProblemPlace place) {
  for (const Problem& problem : problems) {
    if (problem.place == place) return problem.text;
  }
  return std::nullopt;
}

FactLine Missing(const char* key, const char* label, const char* text,
                 std::optional<std::string> cause) {
  return FactLine{key, label, text, FactState::kMissing, std::move(cause)};
}

// The claim's line: whether the files agree with it. A disagreement is also a problem.
std::string FolderClaimText(const FolderClaim& claim, const EngineFacts& engine) {
  std::string text = Shown(FolderClaimName(claim));
  if (CompareFolderClaim(claim, engine.protocolVersion, engine.buildTimestamp)) {
    return text + ": the files disagree (see the problems)";
  }
  return text + (engine.protocolVersion ? ": agrees with the files"
                                        : ": the files give no protocol version to compare");
}

std::string CipherText(const std::map<std::uint32_t, std::uint32_t>& ciphers) {
  std::vector<std::string> counts;
  for (const auto& [number, count] : ciphers) {
    counts.push_back(std::to_string(number) + " " + kTimes + std::to_string(count));
  }
  return Joined(counts, ", ");
}

void LibraryLines(std::vector<FactLine>& lines, const LibraryFacts& library, bool engine,
                  const AnswerSetting& setting) {
  const bool page = setting.front == AnswerFront::kPage;
  if (library.pdbPath || library.debugTimestamp) {
    // A record may name no path: "" in the file.
    std::string debug = library.pdbPath && !library.pdbPath->empty()
                            ? ShownLibrary(*library.pdbPath)
                            : std::string("no path");
    if (library.debugTimestamp) debug += "  (" + FormatIsoDate(*library.debugTimestamp) + ")";
    lines.push_back({engine ? "enginePdb" : "corePdb", engine ? "engine pdb" : "core pdb",
                     debug, FactState::kRead, std::nullopt});
  }
  // The version strings were UTF-16 in the file and are UTF-8 now.
  std::vector<std::string> versions;
  const auto add = [&versions](const char* key, const std::optional<std::string>& value) {
    if (value) versions.push_back(std::string(key) + " " + Shown(*value));
  };
  add("FileVersion", library.fileVersion);
  add("ProductVersion", library.productVersion);
  add("ProductName", library.productName);
  if (!versions.empty()) {
    lines.push_back({engine ? "engineVersion" : "coreVersion",
                     engine ? "engine version" : "core version", Joined(versions, kDot),
                     FactState::kRead, std::nullopt});
  }
  const char* hashKey = engine ? "engineSha256" : "coreSha256";
  const char* hashLabel = engine ? "engine sha256" : "core sha256";
  if (library.sha256) {
    lines.push_back({hashKey, hashLabel, *library.sha256, FactState::kRead, std::nullopt});
  } else if (page && setting.digestsPending) {
    lines.push_back({hashKey, hashLabel, "taking\xE2\x80\xA6", FactState::kPending, std::nullopt});
  } else if (page) {
    lines.push_back(Missing(hashKey, hashLabel,
                            setting.hashesAsked
                                ? "not taken: the file was not read"
                                : "not taken: this browser gives the page no Web Crypto here",
                            std::nullopt));
  }
}

std::vector<FactLine> FactLines(const ClientFacts& facts, const std::vector<Problem>& problems,
                                const std::optional<FolderClaim>& claim,
                                const AnswerSetting& setting) {
  const EngineFacts& engine = facts.engine;
  const bool page = setting.front == AnswerFront::kPage;
  const std::optional<std::string> engineProblem = FirstProblem(problems, ProblemPlace::kEngine);
  const std::optional<std::string> coreProblem = FirstProblem(problems, ProblemPlace::kCore);
  std::vector<FactLine> lines;

  if (engine.protocolVersion) {
    lines.push_back({"protocol", "protocol", std::to_string(*engine.protocolVersion),
                     FactState::kRead, std::nullopt});
  } else {
    lines.push_back(Missing("protocol", "protocol", "none", engineProblem));
  }
  // The raw text, where it says more than the version's digits.
  if (engine.protocolText && !engine.protocolText->empty() &&
      (!engine.protocolVersion || *engine.protocolText != std::to_string(*engine.protocolVersion))) {
    lines.push_back({"protocolText", "protocol text", "\"" + ShownLibrary(*engine.protocolText) + "\"",
                     FactState::kRead, std::nullopt});
  }
  if (engine.buildTimestamp) {
    lines.push_back({"built", "built",
                     FormatIsoDate(*engine.buildTimestamp) + "  (time stamp " +
                         std::to_string(*engine.buildTimestamp) + ")",
                     FactState::kRead, std::nullopt});
  } else {
    lines.push_back(Missing("built", "built", "unknown", engineProblem));
  }
  if (facts.core && facts.core->buildPath) {
    lines.push_back({"buildPath", "build path", ShownLibrary(*facts.core->buildPath),
                     FactState::kRead, std::nullopt});
  } else {
    lines.push_back(Missing("buildPath", "build path", "none", coreProblem));
  }
  if (claim) {
    lines.push_back({"folderName", "folder name", FolderClaimText(*claim, engine), FactState::kRead,
                     std::nullopt});
  }
  if (!facts.fileCiphers.empty()) {
    std::string text = CipherText(facts.fileCiphers);
    if (page && setting.headsPending > 0) text += ", and more still being read";
    lines.push_back({"fileCipher", "file cipher", text, FactState::kRead, std::nullopt});
  } else if (page && setting.headsPending > 0) {
    lines.push_back({"fileCipher", "file cipher",
                     "reading the first bytes of " + std::to_string(setting.headsPending) +
                         (setting.headsPending == 1 ? " file\xE2\x80\xA6" : " files\xE2\x80\xA6"),
                     FactState::kPending, std::nullopt});
  } else if (page) {
    // Said of what was given: the client's folder (in an archive or as given), some of its
    // files, or its libraries alone.
    lines.push_back(Missing("fileCipher", "file cipher",
                            setting.folderRead || setting.folderGiven
                                ? "none: no file in the client's folder carries a cipher mark"
                            : setting.headFilesGiven > 0
                                ? "none: no other file given carries a cipher mark"
                                : kFileCipherNotGiven,
                            std::nullopt));
  }
  LibraryLines(lines, engine.library, true, setting);
  if (facts.core) LibraryLines(lines, facts.core->library, false, setting);
  return lines;
}

bool SomeEntryNamesDigests(const std::vector<Release>& catalogue) {
  return std::any_of(catalogue.begin(), catalogue.end(),
                     [](const Release& release) { return !release.sha256.empty(); });
}

std::vector<std::string> NextSteps(const ReleaseMatch& match, const std::vector<Release>& catalogue,
                                   const AnswerSetting& setting) {
  std::vector<std::string> steps;
  const bool page = setting.front == AnswerFront::kPage;
  if (match.verdict == MatchVerdict::kExact) {
    steps.push_back("The catalogue lists this engine's SHA-256 for several releases: correct the "
                    "entries that name it, so that one does.");
    return steps;
  }
  const bool several = match.verdict == MatchVerdict::kAmbiguous ||
                       match.verdict == MatchVerdict::kDateFitsNone;
  if (several && !setting.hashesAsked && !page) {
    steps.push_back(std::string("Run again with --hash: the engine's SHA-256 settles it") +
                    (SomeEntryNamesDigests(catalogue)
                         ? " where a catalogue entry names that digest."
                         : " once a catalogue entry names that digest."));
  }
  if (page) {
    steps.push_back("\"Copy catalogue entry\" gives an entry for this build with every fact read: "
                    "fill in its line, name and sources, save it as releases.toml and drop it on "
                    "this page, or add it to l2buildinfo-scan's own catalogue.");
  } else {
    std::string place = setting.userCatalogueFile
                            ? Shown(*setting.userCatalogueFile) + " (read at every run)"
                            : std::string("a file of your own");
    steps.push_back("Run again with --draft-entry for a catalogue entry with every fact read; fill "
                    "in its line, name and sources and add it to " + place +
                    ", or pass its file with --catalogue FILE.");
  }
  return steps;
}

}  // namespace

std::string ReleaseName(const Release& release) {
  std::string name = release.line + kDot + release.name;
  if (!release.regions.empty()) name += " (" + Joined(release.regions, ", ") + ")";
  return Shown(name);
}

std::string ReleaseWithProtocols(const Release& release,
                                 const std::function<bool(std::uint32_t)>& keep) {
  std::vector<std::string> numbers;
  for (const std::uint32_t number : release.protocols) {
    if (!keep || keep(number)) numbers.push_back(std::to_string(number));
  }
  std::vector<std::string> inside = release.regions;
  inside.push_back((numbers.size() == 1 ? "protocol " : "protocols ") + Joined(numbers, ", "));
  return Shown(release.line + kDot + release.name + " (" + Joined(inside, ", ") + ")");
}

std::string ReleaseTitle(const Release& release) {
  return ReleaseName(release) + kDot + ConfidenceName(release.confidence);
}

std::string ProtocolNumbers(const Release& release) {
  std::string numbers;
  for (const std::uint32_t number : release.protocols) {
    numbers += (numbers.empty() ? "" : ", ") + std::to_string(number);
  }
  return numbers;
}

std::string WindowText(const Release& release) {
  if (!release.builtFrom && !release.builtTo) return std::string();
  return (release.builtFrom ? Day(*release.builtFrom) : std::string("(open)")) + kEllipsis +
         (release.builtTo ? Day(*release.builtTo) : std::string("(open)"));
}

const char kFileCipherNotGiven[] =
    "not known: only the libraries were given, not the client's folder; give the folder to read it";

const char* ConfidenceName(Confidence confidence) {
  switch (confidence) {
    case Confidence::kHigh:
      return "high";
    case Confidence::kMedium:
      return "medium";
    case Confidence::kLow:
      return "low";
  }
  return "low";
}

const char* MatchKindName(MatchKind kind) {
  switch (kind) {
    case MatchKind::kSha256:
      return "sha256";
    case MatchKind::kProtocolAndDate:
      return "protocol+date";
    case MatchKind::kProtocol:
      return "protocol";
  }
  return "protocol";
}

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

ClientAnswer AnswerClient(const ClientFacts& facts, const std::vector<Release>& catalogue,
                          const ClientPlace& place, const AnswerSetting& setting) {
  ClientAnswer answer;
  const EngineFacts& engine = facts.engine;
  const ReleaseMatch match = MatchReleases(catalogue, engine.protocolVersion,
                                           engine.buildTimestamp, engine.library.sha256);
  answer.verdict = match.verdict;
  answer.settled = match.verdict == MatchVerdict::kOne ||
                   (match.verdict == MatchVerdict::kExact && match.candidates.size() == 1);
  for (const ReleaseCandidate& candidate : match.candidates) {
    answer.candidates.push_back(Answered(candidate, match, false));
  }
  for (const ReleaseCandidate& candidate : match.ruledOut) {
    answer.ruledOut.push_back(Answered(candidate, match, true));
  }
  answer.heading = answer.settled ? answer.candidates.front().title : VerdictHeading(match.verdict);
  answer.sentence = DescribeMatch(match);

  // The libraries' own problems first, a missing core with them, then the client's.
  for (const Problem& problem : facts.problems) {
    if (problem.place != ProblemPlace::kClient) answer.problems.push_back(problem);
  }
  if (!facts.core) {
    answer.problems.push_back(
        {ProblemPlace::kCore, setting.front == AnswerFront::kPage && !setting.folderRead
                                  ? "no Core.dll among the files given beside " + place.engineName
                                  : "no Core.dll beside " + place.engineName});
  }
  for (const Problem& problem : facts.problems) {
    if (problem.place == ProblemPlace::kClient) answer.problems.push_back(problem);
  }
  answer.folderClaim = ReadFolderClaim(place.claimPath);
  if (answer.folderClaim) {
    std::optional<std::string> disagreement = CompareFolderClaim(
        *answer.folderClaim, engine.protocolVersion, engine.buildTimestamp);
    if (disagreement) answer.problems.push_back({ProblemPlace::kClient, std::move(*disagreement)});
  }
  for (const std::string& problem : place.searchProblems) {
    answer.problems.push_back({ProblemPlace::kClient, problem});
  }
  for (const ServerConfiguration& server : setting.servers) {
    answer.servers.push_back(JudgeServer(server, engine.protocolVersion, catalogue));
    if (answer.servers.back().accepts == false) {
      answer.problems.push_back(
          {ProblemPlace::kClient, ServerRefusalProblem(answer.servers.back(), *engine.protocolVersion)});
    }
  }
  if (match.verdict == MatchVerdict::kDateFitsNone && engine.buildTimestamp) {
    answer.dateFits = DateFits(catalogue, *engine.protocolVersion, *engine.buildTimestamp);
    if (!answer.dateFits.empty()) {
      answer.hints.push_back(DateFitsHint(answer.dateFits, *engine.buildTimestamp));
    }
  }
  answer.facts = FactLines(facts, answer.problems, answer.folderClaim, setting);
  if (!answer.settled) answer.nextSteps = NextSteps(match, catalogue, setting);
  answer.complete = answer.problems.empty() && engine.protocolVersion.has_value();
  return answer;
}

}  // namespace l2bi
