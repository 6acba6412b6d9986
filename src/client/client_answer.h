// One client's answer: from the facts read, the catalogue in force and where the client was
// found, which release it is (each candidate with how it matched, each release of the same
// number that was ruled out with why), its problems in their final order, every sentence a
// person reads about it, and what to do next when the release is not settled. The scanner's
// text and JSON, its --info-txt and the web page only lay this answer out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/folder_claim.h"
#include "catalogue/release.h"
#include "catalogue/release_match.h"
#include "client/client_facts.h"
#include "client/server_verdict.h"

namespace l2bi {

// Which program shows the answer: the next steps name what that program offers.
enum class AnswerFront { kScanner, kPage };

struct AnswerSetting {
  AnswerFront front = AnswerFront::kScanner;
  // Where this user's own catalogue is read from, for the next step; none when the system
  // names no such place.
  std::optional<std::string> userCatalogueFile;
  // The SHA-256 of the libraries was asked for: a next step does not offer it again.
  bool hashesAsked = false;
  // The page only: facts still on their way, and how many of the files given besides the
  // libraries were looked at for the file cipher.
  bool digestsPending = false;
  std::uint32_t headsPending = 0;
  std::uint32_t headFilesGiven = 0;
  // The page only: the client's folder was read whole (inside an archive given to it), not
  // only the files a person picked, so that what it lacks is said of the folder, as the
  // scanner says it.
  bool folderRead = false;
  // The servers' configurations each client is held against, in the order given.
  std::vector<ServerConfiguration> servers;
  // The page only: the client's files came in a folder a person gave (picked or dropped), so
  // the files beside its libraries are all the files of the client's folder.
  bool folderGiven = false;
};

// Where the client was found.
struct ClientPlace {
  std::string folder;      // as shown to people
  std::string engineName;  // the engine library's file name as found: "Engine.dll"
  // A path whose names may make a folder claim (L2EU-P447-D20240327-...): absolute, so that
  // every parent's name is seen.
  std::string claimPath;
  // What the search could not settle about this client, beside what its files say.
  std::vector<std::string> searchProblems;
};

// A release as the answer names it.
struct AnsweredRelease {
  const Release* release;  // points into the catalogue the answer was made from
  MatchKind match;
  DateFit fit;
  std::string name;     // "Main · Gracia Epilogue (NA, RU)"
  std::string title;    // the name and the confidence: "Main · Gracia Epilogue (NA, RU) · high"
  std::string reason;   // how it matched, or why it was ruled out
};

enum class FactState {
  kRead,     // `text` is the value
  kMissing,  // there is no value: `text` says so, and `cause` says why when a problem did
  kPending,  // the page is still reading it
};

// The page's file cipher when only the libraries were given: not known, for want of the
// other files of the client's folder rather than for a problem of the client's.
extern const char kFileCipherNotGiven[];

// One fact as people read it: a label and its value, in the order shown.
struct FactLine {
  const char* key;    // a stable name for the page: "protocol", "built", "buildPath", ...
  const char* label;  // "protocol", "built", "build path", ...
  std::string text;   // UTF-8, control characters written as \xHH
  FactState state = FactState::kRead;
  std::optional<std::string> cause;  // the problem that stopped it, as in `problems`
};

struct ClientAnswer {
  MatchVerdict verdict = MatchVerdict::kNoVersion;
  bool settled = false;  // exactly one release
  // The release when it is settled ("Main · Gracia Epilogue (NA, RU) · high"), otherwise the
  // verdict in a few words ("Could not be told apart").
  std::string heading;
  // How sure the answer is, as one sentence ("protocol 152 fits 2 releases that the files
  // could not tell apart").
  std::string sentence;
  std::vector<AnsweredRelease> candidates;  // best fit first
  std::vector<AnsweredRelease> ruledOut;    // releases of the same number, and why not
  std::optional<FolderClaim> folderClaim;
  std::vector<FactLine> facts;
  // The libraries' problems and a missing core library, then the client's other problems
  // (its files, its folder), a folder claim the files contradict, and the search's.
  std::vector<Problem> problems;
  // One or two sentences when the release is not settled; none when it is.
  std::vector<std::string> nextSteps;
  // When the link date fits none of the releases of the client's number: the releases whose
  // windows hold it (see DateFits), and a hint that says so. Neither changes the verdict.
  std::vector<const Release*> dateFits;
  std::vector<std::string> hints;
  // Each server's verdict on the client, in the setting's order; a refusal is also a problem.
  std::vector<ServerVerdict> servers;
  // Every fact was read and gave a protocol version: the scanner's exit code 0.
  bool complete = false;
};

// The answer for a client whose facts are `facts`, matched against `catalogue`, which must
// outlive the answer. `facts` is not changed.
ClientAnswer AnswerClient(const ClientFacts& facts, const std::vector<Release>& catalogue,
                          const ClientPlace& place, const AnswerSetting& setting);

// "Main · Gracia Epilogue (NA, RU)".
std::string ReleaseName(const Release& release);

// A release as a list of the catalogue names it: "Main · Gracia Epilogue (NA, RU) · high".
std::string ReleaseTitle(const Release& release);

// The release's protocol numbers, in the catalogue's order: "146, 148, 152".
std::string ProtocolNumbers(const Release& release);

// "Main · Hellbound (KR, protocol 851)": the release's name with those of its protocol
// numbers that `keep` keeps (every one when it is empty).
std::string ReleaseWithProtocols(const Release& release,
                                 const std::function<bool(std::uint32_t)>& keep = {});

// "2016-03-29 … 2020-08-14", "2019-08-14 … (open)", "(open) … 2011-08-24", or "" for none.
std::string WindowText(const Release& release);

// "high", "medium" or "low".
const char* ConfidenceName(Confidence confidence);

// "sha256", "protocol+date" or "protocol".
const char* MatchKindName(MatchKind kind);

// "one", "exact", "ambiguous", "dateFitsNone", "unknownNumber" or "noVersion".
const char* VerdictName(MatchVerdict verdict);

}  // namespace l2bi
