#include "scanner/scanned_clients.h"

#include <utility>

#include "client/game_libraries.h"
#include "platform/scan_system.h"

namespace l2bi {

Found Found::Of(FoundClient&& found) {
  Found item;
  item.archiveVolumes = std::move(found.archiveVolumes);
  if (item.archiveVolumes.empty()) {
    item.clients.push_back({std::move(found.files), std::move(found.problems), {}, {}});
  }
  return item;
}

ScanWorkers::ScanWorkers(unsigned count, bool hash) {
  for (unsigned w = 0; w < count; ++w) workers_.emplace_back(hash);
}

void ScanWorkers::Scan(Found& item, unsigned worker, const std::vector<Release>& catalogue,
                       const AnswerSetting& setting) {
  if (item.archiveVolumes.empty()) {
    Client& client = item.clients.front();
    client.facts = workers_[worker].Scan(client.files);
    // With the absolute path, every parent's name is seen, whatever PATH was given as.
    const ClientPlace place{client.files.folder, FileNameOf(client.files.engine),
                            AbsolutePath(client.files.folder), std::move(client.searchProblems)};
    client.answer = AnswerClient(client.facts, catalogue, place, setting);
    return;
  }
  ScanWorker::ArchiveScan archive = workers_[worker].ScanArchive(item.archiveVolumes);
  const std::string& path = item.archiveVolumes.front();
  for (const std::string& problem : archive.problems) {
    item.archiveProblems.push_back(path + ": " + problem);
  }
  for (ScanWorker::ArchivedScan& scanned : archive.clients) {
    Client client{std::move(scanned.files), {}, std::move(scanned.facts), {}};
    const ClientPlace place{client.files.folder, scanned.engineName, scanned.claimPath, {}};
    client.answer = AnswerClient(client.facts, catalogue, place, setting);
    item.clients.push_back(std::move(client));
  }
}

ExitCode SearchEnded(const std::string& path, bool exists, std::size_t problems,
                     std::size_t clients, const std::string& noClientReason, ExitCode sofar,
                     std::string* noClient) {
  if (!exists) return ExitCode::kUsage;
  // Something in it could not be read, so it may hold clients that were not found.
  if (problems > 0) return Merge(sofar, ExitCode::kProblem);
  if (clients == 0) {
    *noClient = path + ": " + noClientReason;
    return ExitCode::kUsage;
  }
  return sofar;
}

}  // namespace l2bi
