// l2buildinfo-scan: identifies Lineage 2 client builds from their library files, one
// client or a whole archive of them, for people and for scripts.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/built_in_releases.h"
#include "catalogue/catalogue_check.h"
#include "catalogue/release.h"
#include "client/archive_clients.h"
#include "client/client_answer.h"
#include "client/client_facts.h"
#include "client/client_json.h"
#include "client/draft_entry.h"
#include "client/game_libraries.h"
#include "client/info_txt.h"
#include "client/protocol_query.h"
#include "platform/scan_system.h"
#include "platform/threads.h"
#include "scanner/client_search.h"
#include "scanner/human_report.h"
#include "scanner/progress_line.h"
#include "scanner/release_catalogue.h"
#include "scanner/report_file.h"
#include "scanner/scan_worker.h"
#include "scanner/server_files.h"
#include "report/plain_text.h"

#ifndef L2BI_VERSION
#error "L2BI_VERSION is set by the build"
#endif

namespace l2bi {
namespace {

constexpr char kProgram[] = "l2buildinfo-scan";

constexpr int kExitRead = 0;      // every client read, each with a protocol version
constexpr int kExitProblem = 1;   // some client (or folder, or the report) has a problem
constexpr int kExitUsage = 2;     // bad options, a catalogue that cannot be used, or a PATH
                                  // that is missing or holds no client

// How far the search and the scan may run ahead of the output: at most this many clients
// found (and lines the search met) wait in memory while an earlier client is still read.
constexpr std::size_t kAhead = 256;

// The most clients scanned at once that -j takes.
constexpr unsigned kMaxJobs = 1024;

struct Options {
  std::vector<std::string> paths;
  bool json = false;
  std::optional<std::string> infoTxt;
  unsigned jobs = 1;
  bool hash = false;
  bool sources = false;
  bool draftEntry = false;
  bool archives = false;
  std::vector<std::string> catalogues;
  bool listReleases = false;
  std::vector<std::string> checkCatalogues;
  std::vector<std::string> servers;
  std::vector<std::uint32_t> protocols;  // asked about with --protocol
};

// One line on standard error, prefixed with the program's name. Control characters in the
// message (a path may hold a line break or an escape) are shown escaped, so that the line
// stays one line and nothing in it steers the terminal.
void Error(const std::string& message) {
  const std::string line =
      std::string(kProgram) + ": " + ShownText(message, TextSource::kSystem) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void OutputError(const std::string& reason) {
  Error("standard output: cannot be written: " + reason);
}

// A usage error: one line naming the option and what it takes, and exit code 2.
std::nullopt_t UsageError(const std::string& message, int* exitCode) {
  Error(message + " (see --help)");
  *exitCode = kExitUsage;
  return std::nullopt;
}

// What each option that takes a value needs, for the line that says it is missing.
std::string WhatItTakes(const std::string& option) {
  if (option == "--jobs") return "a number of jobs from 1 to " + std::to_string(kMaxJobs);
  if (option == "--info-txt") return "a FILE, or - for standard output";
  if (option == "--protocol") return "protocol numbers, as 273 or 152,273";
  return "a FILE";
}

// None after printing help or the version (exit 0, or 1 when standard output cannot take
// them) or a usage error (exit 2). `userCatalogue` is named in the help.
std::optional<Options> ParseOptions(const std::vector<std::string>& arguments,
                                    const std::optional<std::string>& userCatalogue,
                                    int* exitCode) {
  Options options;
  std::optional<std::string> jobs;
  std::vector<std::string> protocols;
  CLI::App app("Identifies Lineage 2 client builds from their Engine.dll and Core.dll files,\n"
               "without running them: the release, its protocol version, engine build date\n"
               "and build path.",
               kProgram);
  app.add_option("PATH", options.paths,
                 "A folder searched for clients (folders that hold Engine.dll,\n"
                 "in any case; default: the current folder), an archive of\n"
                 "clients, or the Engine.dll or Core.dll of one.")
      ->option_text(" ");
  app.add_flag("--json", options.json, "One JSON object per client and line (JSON Lines).")
      ->option_text(" ");
  app.add_option("--info-txt", options.infoTxt,
                 "For exactly one client, write l2buildinfo.exe's info.txt,\n"
                 "byte for byte, to FILE (replaced whole) or - (standard output).")
      ->option_text("FILE");
  app.add_option("-j,--jobs", jobs,
                 "At most N clients scanned at once (default: processors); threads\n"
                 "beyond the processors start only while the scans wait for the disk.")
      ->option_text("N");
  app.add_flag("--hash", options.hash,
               "Also the SHA-256 of both libraries, which an entry of the\n"
               "catalogue may name exactly (reads every byte of them).")
      ->option_text(" ");
  app.add_flag("-v,--sources", options.sources,
               "With each candidate release, the sources its entry names.")
      ->option_text(" ");
  app.add_flag("-z,--archives", options.archives,
               "A folder search also reads the archives it meets (any that\n"
               "libarchive reads); an archive named as a PATH is always read.")
      ->option_text(" ");
  app.add_flag("--draft-entry", options.draftEntry,
               "For each client no SHA-256 names, a catalogue entry with\n"
               "every fact read, to fill in and add (implies --hash).")
      ->option_text(" ");
  app.add_option("--catalogue", options.catalogues,
                 "Releases of your own in a TOML file, in force after the\n"
                 "built-in ones and those of your own file\n" +
                     (userCatalogue ? ShownText(*userCatalogue, TextSource::kSystem)
                                    : std::string("(none: no configuration folder is set)")) +
                     "\nwhen it exists; repeatable.")
      ->option_text("FILE")
      ->allow_extra_args(false);  // one FILE each time: "--catalogue a.toml PATH"
  app.add_option("--server", options.servers,
                 "A game server's configuration (Server.ini: its\n"
                 "AllowedProtocolRevisions, or MinProtocolRevision and\n"
                 "MaxProtocolRevision): whether it accepts each client, and which\n"
                 "releases it would; a refused client is a problem; repeatable.")
      ->option_text("FILE")
      ->allow_extra_args(false);
  app.add_option("--protocol", protocols,
                 "The releases of each protocol number N, without any client\n"
                 "(exit 1 when the catalogue holds one of them for none).")
      ->option_text("N[,N...]")
      ->allow_extra_args(false);
  app.add_flag("--list-releases", options.listReleases,
               "Print the catalogue of releases in force (with --json, as\n"
               "JSON Lines) and exit.")
      ->option_text(" ");
  app.add_option("--check-catalogue", options.checkCatalogues,
                 "Check catalogue files against the catalogue's rules: each\n"
                 "fault as FILE:LINE: what is wrong; exit 0 when all are clean.")
      ->option_text("FILE...")
      ->expected(1, -1);
  app.set_version_flag("-V,--version", std::string(kProgram) + " " + L2BI_VERSION +
                                           "\nbuilt-in catalogue: " +
                                           std::to_string(BuiltInReleases().size()) +
                                           " releases, " + BuiltInCatalogueDate());
  app.footer(
      "Exit codes: 0 every client read, each with a protocol version; 1 a client has a\n"
      "problem (all are still reported); 2 bad usage, a catalogue or server's configuration\n"
      "that cannot be used, or a PATH missing or without a client.");
  // Unknown options are said here, in this program's words.
  app.allow_extras();

  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) {  // --help or --version
      // Printed here rather than by CLI11, so that a failed write is known and said.
      std::ostringstream out;
      std::ostringstream err;
      *exitCode = app.exit(e, out, err);
      std::string reason;
      if (!WriteStandardOutput(out.str(), &reason)) {
        OutputError(reason);
        *exitCode = kExitProblem;
      }
      return std::nullopt;
    }
    // "--catalogue: 1 required TEXT missing": the option is named before the colon.
    const std::string what = e.what();
    const std::size_t colon = what.find(':');
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr && colon != std::string::npos) {
      const std::string option = what.substr(0, colon);
      return UsageError(option + ": needs " + WhatItTakes(option), exitCode);
    }
    return UsageError(what, exitCode);
  }
  const std::vector<std::string> extras = app.remaining();
  if (!extras.empty()) return UsageError(extras.front() + ": not an option of " + kProgram, exitCode);
  if (jobs) {
    std::uint64_t count = 0;
    const bool digits = !jobs->empty() && jobs->size() <= 9 &&
                        std::all_of(jobs->begin(), jobs->end(),
                                    [](char c) { return c >= '0' && c <= '9'; });
    if (digits) count = std::stoull(*jobs);
    if (!digits || count < 1 || count > kMaxJobs) {
      return UsageError("-j " + *jobs + ": not a number of jobs from 1 to " +
                            std::to_string(kMaxJobs),
                        exitCode);
    }
    options.jobs = static_cast<unsigned>(count);
  } else {
    options.jobs = ProcessorCount();
  }

  for (const std::string& text : protocols) {
    std::string fault;
    std::vector<std::uint32_t> numbers;
    if (!ReadProtocolNumbers(text, &numbers, &fault)) {
      return UsageError("--protocol: " + fault, exitCode);
    }
    for (const std::uint32_t number : numbers) {
      if (std::find(options.protocols.begin(), options.protocols.end(), number) ==
          options.protocols.end()) {
        options.protocols.push_back(number);
      }
    }
  }

  // Options that do not go together.
  const auto together = [&](bool a, const char* aName, bool b, const char* bName) {
    if (a && b) UsageError(std::string(aName) + " and " + bName + " cannot be used together", exitCode);
    return a && b;
  };
  if (together(options.json, "--json", options.infoTxt.has_value(), "--info-txt") ||
      together(options.draftEntry, "--draft-entry", options.json, "--json") ||
      together(options.draftEntry, "--draft-entry", options.infoTxt.has_value(), "--info-txt")) {
    return std::nullopt;
  }
  const bool asking = !options.protocols.empty();
  const bool listing = options.listReleases || !options.checkCatalogues.empty() || asking;
  const char* listingName = options.listReleases            ? "--list-releases"
                            : !options.checkCatalogues.empty() ? "--check-catalogue"
                                                               : "--protocol";
  if (options.listReleases + !options.checkCatalogues.empty() + asking > 1) {
    return UsageError("--list-releases, --check-catalogue and --protocol cannot be used together",
                      exitCode);
  }
  if (listing && !options.servers.empty()) {
    return UsageError(std::string(listingName) + " and --server cannot be used together", exitCode);
  }
  if (listing && !options.paths.empty()) {
    return UsageError(std::string(listingName) + " takes no PATH", exitCode);
  }
  if (together(listing, listingName, options.infoTxt.has_value(), "--info-txt") ||
      together(listing, listingName, options.hash, "--hash") ||
      together(listing, listingName, options.draftEntry, "--draft-entry")) {
    return std::nullopt;
  }
  // Like ripgrep and fd: no PATH searches the current folder.
  if (options.paths.empty() && !listing) options.paths.push_back(".");
  // The entry names the engine by its digest.
  if (options.draftEntry) options.hash = true;
  if (options.infoTxt && options.infoTxt->empty()) {
    return UsageError("--info-txt: needs " + WhatItTakes("--info-txt"), exitCode);
  }
  return options;
}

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

  static Found Of(FoundClient&& found) {
    Found item;
    item.archiveVolumes = std::move(found.archiveVolumes);
    if (item.archiveVolumes.empty()) {
      item.clients.push_back({std::move(found.files), std::move(found.problems), {}, {}});
    }
    return item;
  }
};

// --info-txt: the report's bytes to the file or standard output, problems on standard error.
int WriteInfoTxt(const Client& client, const std::string& target) {
  const int exitCode = client.answer.complete ? kExitRead : kExitProblem;
  for (const Problem& problem : client.answer.problems) {
    Error(client.files.folder + ": " + problem.text);
  }
  const std::optional<std::string> bytes = InfoTxtBytes(client.facts);
  if (!bytes) {
    // A forwarded export: the exe would go on, into code these files do not hold.
    Error(client.files.engine +
          (client.facts.engine.exportForwardedTo
               ? ": no info.txt: what l2buildinfo.exe writes for this engine cannot be known "
                 "from these files"
               : ": no info.txt: l2buildinfo.exe writes none for this engine"));
    return kExitProblem;
  }
  if (target == "-") {
    std::string reason;
    if (!WriteStandardOutput(*bytes, &reason)) {
      OutputError(reason);
      return kExitProblem;
    }
    return exitCode;
  }
  std::string reason;
  if (!ReplaceFile(target, *bytes, &reason)) {
    Error(target + ": " + reason);
    return kExitProblem;
  }
  return exitCode;
}

// --list-releases: the catalogue in force, one entry a line; exit 0, or 1 when standard
// output cannot take it.
int ListReleases(const std::vector<Release>& catalogue, bool json) {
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
  std::string reason;
  if (!WriteStandardOutput(text, &reason)) {
    OutputError(reason);
    return kExitProblem;
  }
  return kExitRead;
}

// --check-catalogue: every fault of each file on standard output, one line each; exit 0 when
// every file is clean, 1 when one is not or cannot be read.
// --protocol: the releases of each number asked about; exit 0 when the catalogue holds each,
// 1 when it holds one for none or standard output cannot take the answer.
int AnswerProtocols(const std::vector<std::uint32_t>& numbers, const std::vector<Release>& catalogue,
                    const AnswerSetting& setting, bool json) {
  int exitCode = kExitRead;
  std::string text;
  for (const std::uint32_t number : numbers) {
    const ProtocolQuery query = QueryProtocol(number, catalogue, setting);
    if (query.releases.empty()) exitCode = kExitProblem;
    text += json ? ProtocolJsonLine(query) + "\n"
                 : (text.empty() ? "" : "\n") + HumanProtocolBlock(query);
  }
  std::string reason;
  if (!WriteStandardOutput(text, &reason)) {
    OutputError(reason);
    return kExitProblem;
  }
  return exitCode;
}

int CheckCatalogues(const std::vector<std::string>& files) {
  int exitCode = kExitRead;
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
    if (!faults.empty()) exitCode = kExitProblem;
  }
  std::string reason;
  if (!WriteStandardOutput(text, &reason)) {
    OutputError(reason);
    return kExitProblem;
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

// The exit code a PATH leaves once its search and the reading of the archives it met are
// over (at least `exitCode`), and in `noClient` the line that says what it holds, when it
// holds no client: a folder and an archive alike. Problems met in it (its archives' own
// among them) were said already, and may be why no client was found.
int SearchEnded(const std::string& path, bool exists, std::size_t problems, std::size_t clients,
                const std::string& noClientReason, int exitCode, std::string* noClient) {
  if (!exists) return kExitUsage;
  // Something in it could not be read, so it may hold clients that were not found.
  if (problems > 0) return std::max(exitCode, kExitProblem);
  if (clients == 0) {
    *noClient = path + ": " + noClientReason;
    return kExitUsage;
  }
  return exitCode;
}

// One scanning thread per worker id, made in place (their open files cannot be moved).
class ScanWorkers {
 public:
  ScanWorkers(unsigned count, bool hash) {
    for (unsigned w = 0; w < count; ++w) workers_.emplace_back(hash);
  }
  // The facts and answer of each client the item holds or, for an archive, finds in it.
  void Scan(Found& item, unsigned worker, const std::vector<Release>& catalogue,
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

 private:
  std::deque<ScanWorker> workers_;
};

AnswerSetting SettingFor(const Options& options, const std::optional<std::string>& userCatalogue) {
  AnswerSetting setting;
  setting.front = AnswerFront::kScanner;
  setting.userCatalogueFile = userCatalogue;
  setting.hashesAsked = options.hash;
  return setting;
}

// --draft-entry: the entry of a client whose release no digest settles, or a comment that
// names the release its digest settles; the client's problems go to standard error.
std::string DraftText(const Client& client) {
  for (const Problem& problem : client.answer.problems) {
    Error(client.files.folder + ": " + problem.text);
  }
  return DraftEntry(client.facts, client.answer, client.files.folder);
}

// --info-txt: every PATH searched first, since the report is for exactly one client.
int RunInfoTxt(const Options& options, const std::vector<Release>& catalogue,
               const AnswerSetting& setting, int exitCode) {
  ScanWorkers workers(1, options.hash);
  // The clients found, each with the files the scan reads; an archive is read at once, so
  // that the clients inside it are known.
  std::vector<Client> clients;
  std::vector<std::vector<std::string>> read;
  for (const std::string& path : options.paths) {
    ClientSearch search = FindClients(path, options.archives);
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
  if (exitCode == kExitUsage || clients.empty()) return exitCode;
  if (clients.size() != 1) {
    Error("--info-txt needs exactly one client; " + std::to_string(clients.size()) +
          " found, in " + clients[0].files.folder + " and " + clients[1].files.folder +
          (clients.size() > 2 ? " and others" : ""));
    return kExitUsage;
  }
  const std::string& target = *options.infoTxt;
  if (target != "-") {
    if (const std::optional<std::string> library = LibraryAt(target, read[0])) {
      Error(target + ": is " + (clients[0].files.archive ? "the client's archive " : "the client's library ") +
            *library + ", which the scan reads; --info-txt never replaces it");
      return kExitUsage;
    }
  }
  if (!clients[0].files.archive) {
    Found item;
    item.clients.push_back(std::move(clients[0]));
    workers.Scan(item, 0, catalogue, setting);
    clients[0] = std::move(item.clients.front());
  }
  return std::max(exitCode, WriteInfoTxt(clients[0], target));
}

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

// Every client under the PATHs, a result each, written in the search's order as soon as
// every one before it is. The search goes on while the clients it found are scanned, so
// the first results of a large archive appear before its last folder is listed. The first
// result that cannot be written ends the run: nobody would see the rest.
int RunListing(const Options& options, const std::vector<Release>& catalogue,
               const AnswerSetting& setting, int exitCode) {
  ProgressLine progress(StandardErrorIsTerminal());
  ScanWorkers workers(options.jobs, options.hash);
  std::vector<ListedItem> slots(kAhead);  // item i in slot i % kAhead
  std::size_t nextPath = 0;
  std::unique_ptr<ClientFinder> finder;  // of options.paths[nextPath - 1]

  const auto produce = [&](std::size_t i) {
    ListedItem& item = slots[i % kAhead];
    for (;;) {
      if (!finder) {
        if (nextPath == options.paths.size()) {
          progress.SearchEnded();
          return Produced::kEnd;
        }
        finder = std::make_unique<ClientFinder>(options.paths[nextPath++], options.archives);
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
      item.pathEnd = ListedItem::PathEnd{options.paths[nextPath - 1], finder->Exists(),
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
  std::size_t named = 0;
  std::size_t unnamed = 0;
  std::size_t withProblems = 0;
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
      if (!client.answer.complete) exitCode = std::max(exitCode, kExitProblem);
      ++(!client.answer.complete ? withProblems : client.answer.settled ? named : unnamed);
      if (options.json) {
        text += ClientJsonLine(client.files, client.facts, client.answer, options.hash) + "\n";
      } else if (options.draftEntry) {
        text += (anyResult ? "\n" : "") + DraftText(client);
      } else {
        text += (anyResult ? "\n" : "") +
                HumanBlock(client.files.folder, client.answer, options.sources);
      }
      anyResult = true;
    }
    if (!text.empty() && !WriteStandardOutput(text, &outputError)) return false;
    // An archive's own problems after what it held: a damaged one ends early.
    for (const std::string& problem : item.found->archiveProblems) Error(problem);
    if (!item.found->archiveProblems.empty()) exitCode = std::max(exitCode, kExitProblem);
    return true;
  };
  const bool written = RunOrdered(options.jobs, kAhead, produce, scan, emit);
  progress.Clear();
  if (!written) {
    OutputError(outputError);
    return std::max(exitCode, kExitProblem);
  }
  // A person at a terminal sees how the whole run went, problems and all, at its end.
  if (StandardErrorIsTerminal() && named + unnamed + withProblems > 1) {
    const std::string line = ClosingCount(named, unnamed, withProblems) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  return exitCode;
}

}  // namespace

// The scanner's whole run over its arguments (argv[0] first); returns the exit code.
int RunScanner(const std::vector<std::string>& arguments) {
  int exitCode = kExitRead;
  const std::optional<std::string> userCatalogue = UserCatalogueFile();
  const std::optional<Options> options = ParseOptions(arguments, userCatalogue, &exitCode);
  if (!options) return exitCode;

  if (!options->checkCatalogues.empty()) return CheckCatalogues(options->checkCatalogues);

  // The catalogue is whole before anything is scanned: a mistake in it is the user's to
  // mend, and a scan against part of it would name releases it should not.
  std::vector<Release> catalogue;
  std::string catalogueError;
  std::vector<std::string> catalogueWarnings;
  if (!LoadCatalogue(userCatalogue, options->catalogues, &catalogue, &catalogueError,
                     &catalogueWarnings)) {
    Error(catalogueError);
    return kExitUsage;
  }
  for (const std::string& warning : catalogueWarnings) Error(warning);
  if (options->listReleases) return ListReleases(catalogue, options->json);
  AnswerSetting setting = SettingFor(*options, userCatalogue);
  if (!options->protocols.empty()) {
    return AnswerProtocols(options->protocols, catalogue, setting, options->json);
  }
  // Like a catalogue, each server's configuration is whole before anything is scanned.
  std::string serverError;
  if (!ReadServerFiles(options->servers, &setting.servers, &serverError)) {
    Error(serverError);
    return kExitUsage;
  }
  if (options->infoTxt) return RunInfoTxt(*options, catalogue, setting, exitCode);
  return RunListing(*options, catalogue, setting, exitCode);
}

}  // namespace l2bi

#ifdef _WIN32
#include "platform/windows_text.h"

// The arguments arrive as UTF-16 whatever the code page, and go on as UTF-8.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) arguments.push_back(l2bi::NarrowToUtf8(argv[i]));
  const l2bi::Utf8Console console;
  const int exitCode = l2bi::RunScanner(arguments);
  // Started by a drop onto it in the file manager, its window would close with the answer.
  l2bi::KeepOwnConsoleOpen();
  return exitCode;
}
#else
int main(int argc, char** argv) {
  // Paths on POSIX are bytes: they pass through unchanged, whatever their encoding.
  return l2bi::RunScanner(std::vector<std::string>(argv, argv + argc));
}
#endif
