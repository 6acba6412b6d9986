#include "scanner/info_txt_command.h"

#include <optional>

#include "client/info_txt.h"
#include "platform/scan_system.h"
#include "scanner/client_search.h"
#include "scanner/report_file.h"
#include "scanner/scanned_clients.h"
#include "scanner/standard_error.h"

namespace l2bi {
namespace {

// The report's bytes to the file or standard output, problems on standard error.
ExitCode WriteInfoTxt(const Client& client, const std::string& target) {
  const ExitCode exitCode = client.answer.complete ? ExitCode::kRead : ExitCode::kProblem;
  for (const Problem& problem : client.answer.problems) {
    Error(client.files.folder + ": " + problem.text);
  }
  const std::optional<std::string> bytes = InfoTxtBytes(client.facts);
  if (!bytes) {
    Error(client.files.engine + ": no info.txt: " + NoInfoTxtReason(client.facts));
    return ExitCode::kProblem;
  }
  if (target == "-") return WriteOutput(*bytes) ? exitCode : ExitCode::kProblem;
  std::string reason;
  if (!ReplaceFile(target, *bytes, &reason)) {
    Error(target + ": " + reason);
    return ExitCode::kProblem;
  }
  return exitCode;
}

// The library of the client that `target` is, or leads to; none when it is neither. The
// report is renamed over its target, so a target that is a library the scan reads would be
// lost, whatever name or link leads to it.
std::optional<std::string> LibraryAt(const std::string& target, const std::vector<std::string>& read) {
  FileIdentity wanted;
  if (!IdentifyFile(target, &wanted)) return std::nullopt;
  for (const std::string& file : read) {
    FileIdentity identity;
    if (IdentifyFile(file, &identity) && identity == wanted) return file;
  }
  return std::nullopt;
}

}  // namespace

ExitCode RunInfoTxt(const ScanArguments& arguments, const std::vector<Release>& catalogue,
                    const AnswerSetting& setting) {
  ExitCode exitCode = ExitCode::kRead;
  ScanWorkers workers(1, arguments.hash);
  // The clients found, each with the files the scan reads; an archive is read at once, so
  // that the clients inside it are known.
  std::vector<Client> clients;
  std::vector<std::vector<std::string>> read;
  for (const std::string& path : arguments.paths) {
    ClientSearch search = FindClients(path, arguments.archives);
    for (const std::string& problem : search.problems) Error(problem);
    std::size_t problems = search.problems.size();
    const std::size_t before = clients.size();
    for (FoundClient& found : search.clients) {
      const bool archive = !found.archiveVolumes.empty();
      Found item = Found::Of(std::move(found));
      if (archive) {
        workers.Scan(item, 0, catalogue, setting);
        for (const std::string& problem : item.archiveProblems) Error(problem);
        problems += item.archiveProblems.size();
      }
      for (Client& client : item.clients) {
        read.push_back(archive ? item.archiveVolumes
                               : std::vector<std::string>{client.files.engine});
        if (!archive && client.files.core) read.back().push_back(*client.files.core);
        clients.push_back(std::move(client));
      }
    }
    std::string noClient;
    exitCode = SearchEnded(path, search.exists, problems, clients.size() - before,
                           search.noClientReason, exitCode, &noClient);
    if (!noClient.empty()) Error(noClient);
  }
  if (exitCode == ExitCode::kUsage || clients.empty()) return exitCode;
  if (clients.size() != 1) {
    Error("--info-txt needs exactly one client; " + std::to_string(clients.size()) +
          " found, in " + clients[0].files.folder + " and " + clients[1].files.folder +
          (clients.size() > 2 ? " and others" : ""));
    return ExitCode::kUsage;
  }
  const std::string& target = arguments.infoTxt;
  if (target != "-") {
    if (const std::optional<std::string> library = LibraryAt(target, read[0])) {
      Error(target + ": is " + (clients[0].files.archive ? "the client's archive " : "the client's library ") +
            *library + ", which the scan reads; --info-txt never replaces it");
      return ExitCode::kUsage;
    }
  }
  if (!clients[0].files.archive) {
    Found item;
    item.clients.push_back(std::move(clients[0]));
    workers.Scan(item, 0, catalogue, setting);
    clients[0] = std::move(item.clients.front());
  }
  return Merge(exitCode, WriteInfoTxt(clients[0], target));
}

}  // namespace l2bi
