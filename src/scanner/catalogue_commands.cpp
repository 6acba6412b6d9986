#include "scanner/catalogue_commands.h"

#include "catalogue/built_in_releases.h"
#include "catalogue/catalogue_check.h"
#include "client/client_json.h"
#include "client/protocol_query.h"
#include "platform/scan_system.h"
#include "report/plain_text.h"
#include "scanner/human_report.h"
#include "scanner/release_catalogue.h"
#include "scanner/standard_error.h"

namespace l2bi {

ExitCode ListReleases(const std::vector<Release>& catalogue, bool json) {
  std::string text;
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    const Release& release = catalogue[i];
    if (json) {
      text += ReleaseJsonLine(release) + "\n";
      continue;
    }
    // Each file's entries under a line that names the file.
    if (i == 0 || catalogue[i - 1].origin != release.origin) {
      std::size_t count = 0;
      while (i + count < catalogue.size() && catalogue[i + count].origin == release.origin) ++count;
      text += (i == 0 ? "" : "\n") +
              HumanCatalogueHeading(release.origin, count, BuiltInCatalogueDate());
    }
    text += HumanReleaseLine(release);
  }
  return WriteOutput(text) ? ExitCode::kRead : ExitCode::kProblem;
}

ExitCode CheckCatalogues(const std::vector<std::string>& files) {
  ExitCode exitCode = ExitCode::kRead;
  std::string text;
  for (const std::string& file : files) {
    std::string bytes;
    std::string reason;
    std::vector<std::string> faults;
    switch (ReadWholeFile(file, kMaxCatalogueFileSize, &bytes, &reason)) {
      case WholeFile::kRead:
        faults = CheckCatalogue(bytes, file);
        break;
      case WholeFile::kMissing:
        faults = {file + ": cannot be read: no such file"};
        break;
      case WholeFile::kFailed:
        faults = {file + ": " + reason};
        break;
    }
    for (const std::string& fault : faults) text += ShownText(fault, TextSource::kSystem) + "\n";
    if (!faults.empty()) exitCode = ExitCode::kProblem;
  }
  return WriteOutput(text) ? exitCode : ExitCode::kProblem;
}

ExitCode AnswerProtocols(const std::vector<std::uint32_t>& numbers,
                         const std::vector<Release>& catalogue, const AnswerSetting& setting,
                         bool json) {
  ExitCode exitCode = ExitCode::kRead;
  std::string text;
  for (const std::uint32_t number : numbers) {
    const ProtocolQuery query = QueryProtocol(number, catalogue, setting);
    if (query.releases.empty()) exitCode = ExitCode::kProblem;
    text += json ? ProtocolJsonLine(query) + "\n"
                 : (text.empty() ? "" : "\n") + HumanProtocolBlock(query);
  }
  return WriteOutput(text) ? exitCode : ExitCode::kProblem;
}

}  // namespace l2bi
