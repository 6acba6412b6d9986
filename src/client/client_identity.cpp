#include "client/client_identity.h"

namespace l2bi {

ClientIdentity IdentifyClient(const std::vector<Release>& catalogue, const std::string& folderPath,
                              ClientFacts& facts) {
  ClientIdentity identity;
  const std::optional<std::string> engineSha256 =
      facts.engineLibrary ? facts.engineLibrary->sha256 : std::nullopt;
  identity.releases =
      MatchReleases(catalogue, facts.protocolVersion, facts.buildTimestamp, engineSha256);
  identity.folderClaim = ReadFolderClaim(folderPath);
  if (identity.folderClaim) {
    const std::optional<std::string> disagreement =
        CompareFolderClaim(*identity.folderClaim, facts.protocolVersion, facts.buildTimestamp);
    if (disagreement) facts.problems.push_back(*disagreement);
  }
  return identity;
}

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

}  // namespace l2bi
