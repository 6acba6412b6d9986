// Which release a client is: its facts held against the catalogue of known releases, and the
// claim its folder's name makes, if any.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalogue/folder_claim.h"
#include "catalogue/release.h"
#include "catalogue/release_match.h"
#include "client/client_facts.h"

namespace l2bi {

struct ClientIdentity {
  ReleaseMatch releases;                   // points into the catalogue it was made from
  std::optional<FolderClaim> folderClaim;  // from the client folder's name or a parent's
};

// Matches `facts` against `catalogue` (by the engine's SHA-256 when it was taken) and reads
// the claim of `folderPath` (absolute, so that every parent's name is seen). A claim the
// files contradict is added to `facts.problems`.
ClientIdentity IdentifyClient(const std::vector<Release>& catalogue, const std::string& folderPath,
                              ClientFacts& facts);

// "high", "medium" or "low".
const char* ConfidenceName(Confidence confidence);

// "sha256", "protocol+date" or "protocol".
const char* MatchKindName(MatchKind kind);

}  // namespace l2bi
