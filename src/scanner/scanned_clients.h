// What the scanner's commands share: a client the search found with what its scan made of
// it, the threads that scan, and how a PATH's search ends.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "catalogue/release.h"
#include "client/client_answer.h"
#include "client/client_facts.h"
#include "scanner/client_search.h"
#include "scanner/exit_code.h"
#include "scanner/scan_worker.h"

namespace l2bi {

struct Client {
  ClientFiles files;
  std::vector<std::string> searchProblems;  // beside what the scan of its files finds
  ClientFacts facts;
  ClientAnswer answer;
};

// What the search found, and what its scan made of it: one client on disk, or an archive with
// the clients inside it and the archive's own problems.
struct Found {
  std::vector<Client> clients;               // one on disk; those found inside an archive
  std::vector<std::string> archiveVolumes;   // an archive's files; empty on disk
  std::vector<std::string> archiveProblems;  // lines for standard error, the archive's path first

  static Found Of(FoundClient&& found);
};

// One scanning thread per worker id, made in place (their open files cannot be moved).
class ScanWorkers {
 public:
  ScanWorkers(unsigned count, bool hash);
  // The facts and answer of each client the item holds or, for an archive, finds in it.
  void Scan(Found& item, unsigned worker, const std::vector<Release>& catalogue,
            const AnswerSetting& setting);

 private:
  std::deque<ScanWorker> workers_;
};

// How a PATH leaves the run once its search and the reading of the archives it met are over,
// merged into `sofar`, and in `noClient` the line that says what it holds, when it holds no
// client: a folder and an archive alike. Problems met in it (its archives' own among them)
// were said already, and may be why no client was found.
ExitCode SearchEnded(const std::string& path, bool exists, std::size_t problems,
                     std::size_t clients, const std::string& noClientReason, ExitCode sofar,
                     std::string* noClient);

}  // namespace l2bi
