#include "scanner/listing_command.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "client/client_json.h"
#include "client/draft_entry.h"
#include "client/run_summary.h"
#include "platform/scan_system.h"
#include "platform/threads.h"
#include "scanner/client_search.h"
#include "scanner/human_report.h"
#include "scanner/progress_line.h"
#include "scanner/scanned_clients.h"
#include "scanner/standard_error.h"

namespace l2bi {
namespace {

// How far the search and the scan may run ahead of the output: at most this many clients
// found (and lines the search met) wait in memory while an earlier client is still read.
constexpr std::size_t kAhead = 256;

// One thing the listing writes, in order: a client's result, or a line on standard error
// that the search met (a folder it could not read, a PATH without a client).
struct ListedItem {
  std::optional<Found> found;
  std::string problem;
  // The end of a PATH's search, after every item it found: what it holds is known once the
  // archives among them are read.
  struct PathEnd {
    std::string path;
    bool exists = true;
    std::size_t problems = 0;  // lines the search met in it
    std::string noClientReason;
  };
  std::optional<PathEnd> pathEnd;
};

// --draft-entry: the entry of a client whose release no digest settles, or a comment that
// names the release its digest settles; the client's problems go to standard error.
std::string DraftText(const Client& client) {
  for (const Problem& problem : client.answer.problems) {
    Error(client.files.folder + ": " + problem.text);
  }
  return DraftEntry(client.facts, client.answer, client.files.folder);
}

}  // namespace

// The search goes on while the clients it found are scanned, so the first results of a large
// archive appear before its last folder is listed.
ExitCode RunListing(const ScanArguments& arguments, const std::vector<Release>& catalogue,
                    const AnswerSetting& setting) {
  ExitCode exitCode = ExitCode::kRead;
  ProgressLine progress(StandardErrorIsTerminal());
  ScanWorkers workers(arguments.jobs, arguments.hash);
  std::vector<ListedItem> slots(kAhead);  // item i in slot i % kAhead
  std::size_t nextPath = 0;
  std::unique_ptr<ClientFinder> finder;  // of arguments.paths[nextPath - 1]

  const auto produce = [&](std::size_t i) {
    ListedItem& item = slots[i % kAhead];
    for (;;) {
      if (!finder) {
        if (nextPath == arguments.paths.size()) {
          progress.SearchEnded();
          return Produced::kEnd;
        }
        finder = std::make_unique<ClientFinder>(arguments.paths[nextPath++], arguments.archives);
      }
      std::optional<FoundClient> found;
      std::string problem;
      if (finder->Next(&found, &problem)) {
        if (!found) {
          item.problem = std::move(problem);
          return Produced::kReady;
        }
        item.found = Found::Of(std::move(*found));
        progress.Found();
        return Produced::kWork;
      }
      item.pathEnd = ListedItem::PathEnd{arguments.paths[nextPath - 1], finder->Exists(),
                                         finder->ProblemsMet(), finder->NoClientReason()};
      finder.reset();
      return Produced::kReady;
    }
  };
  const auto scan = [&](std::size_t i, unsigned worker) {
    workers.Scan(*slots[i % kAhead].found, worker, catalogue, setting);
    progress.Count();
  };
  bool anyResult = false;
  RunCount count;
  std::string outputError;
  // Since the current PATH's search began: the clients written, and its archives' problems.
  std::size_t pathClients = 0;
  std::size_t pathArchiveProblems = 0;
  const auto emit = [&](std::size_t i) {
    progress.Clear();
    ListedItem item = std::move(slots[i % kAhead]);
    slots[i % kAhead] = ListedItem();
    if (item.pathEnd) {
      std::string noClient;
      exitCode = SearchEnded(item.pathEnd->path, item.pathEnd->exists,
                             item.pathEnd->problems + pathArchiveProblems, pathClients,
                             item.pathEnd->noClientReason, exitCode, &noClient);
      if (!noClient.empty()) Error(noClient);
      pathClients = 0;
      pathArchiveProblems = 0;
      return true;
    }
    if (!item.found) {
      Error(item.problem);
      return true;
    }
    pathClients += item.found->clients.size();
    pathArchiveProblems += item.found->archiveProblems.size();
    std::string text;
    for (const Client& client : item.found->clients) {
      if (HasProblems(client.answer)) exitCode = Merge(exitCode, ExitCode::kProblem);
      CountClient(client.answer, &count);
      if (arguments.json) {
        text += ClientJsonLine(client.files, client.facts, client.answer, arguments.hash) + "\n";
      } else if (arguments.draftEntry) {
        text += (anyResult ? "\n" : "") + DraftText(client);
      } else {
        text += (anyResult ? "\n" : "") +
                HumanBlock(client.files.folder, client.answer, arguments.sources);
      }
      anyResult = true;
    }
    if (!text.empty() && !WriteStandardOutput(text, &outputError)) return false;
    // An archive's own problems after what it held: a damaged one ends early.
    for (const std::string& problem : item.found->archiveProblems) Error(problem);
    if (!item.found->archiveProblems.empty()) {
      exitCode = Merge(exitCode, ExitCode::kProblem);
      ++count.archivesWithProblems;
    }
    return true;
  };
  const bool written = RunOrdered(arguments.jobs, kAhead, produce, scan, emit);
  progress.Clear();
  if (!written) {
    OutputError(outputError);
    return Merge(exitCode, ExitCode::kProblem);
  }
  // A person at a terminal sees how the whole run went, problems and all, at its end.
  if (StandardErrorIsTerminal() && count.clients > 1) {
    const std::string line = RunSummary(count) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  return exitCode;
}

}  // namespace l2bi
