#include "scanner/scanner_arguments.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <sstream>

#include "catalogue/built_in_releases.h"
#include "client/protocol_query.h"
#include "platform/scan_system.h"
#include "platform/threads.h"
#include "report/plain_text.h"
#include "scanner/standard_error.h"

#ifndef L2BI_VERSION
#error "L2BI_VERSION is set by the build"
#endif

namespace l2bi {
namespace {

// The options as the command line gives them, before any is checked.
struct GivenArguments {
  std::vector<std::string> paths;
  bool json = false;
  std::optional<std::string> infoTxt;
  std::optional<std::string> jobs;
  bool hash = false;
  bool sources = false;
  bool draftEntry = false;
  bool archives = false;
  std::vector<std::string> catalogues;
  bool listReleases = false;
  std::vector<std::string> checkCatalogues;
  std::vector<std::string> servers;
  std::vector<std::string> protocols;
};

// A usage error: one line naming the option and what it takes, and exit code 2.
ReadArguments UsageError(const std::string& message) {
  Error(message + " (see --help)");
  return {std::nullopt, ExitCode::kUsage};
}

// What each option that takes a value needs, for the line that says it is missing.
std::string WhatItTakes(const std::string& option) {
  if (option == "--jobs") return "a number of jobs from 1 to " + std::to_string(kMaxJobs);
  if (option == "--info-txt") return "a FILE, or - for standard output";
  if (option == "--protocol") return "protocol numbers, as 273 or 152,273";
  return "a FILE";
}

// Every option, its help, and where its value goes.
void DescribeOptions(CLI::App& app, GivenArguments& given,
                     const std::optional<std::string>& userCatalogue) {
  app.add_option("PATH", given.paths,
                 "A folder searched for clients (folders that hold Engine.dll,\n"
                 "in any case; default: the current folder), an archive of\n"
                 "clients, or the Engine.dll or Core.dll of one.")
      ->option_text(" ");
  app.add_flag("--json", given.json, "One JSON object per client and line (JSON Lines).")
      ->option_text(" ");
  app.add_option("--info-txt", given.infoTxt,
                 "For exactly one client, write l2buildinfo.exe's info.txt,\n"
                 "byte for byte, to FILE (replaced whole) or - (standard output).")
      ->option_text("FILE");
  app.add_option("-j,--jobs", given.jobs,
                 "At most N clients scanned at once (default: processors); threads\n"
                 "beyond the processors start only while the scans wait for the disk.")
      ->option_text("N");
  app.add_flag("--hash", given.hash,
               "Also the SHA-256 of both libraries, which an entry of the\n"
               "catalogue may name exactly (reads every byte of them).")
      ->option_text(" ");
  app.add_flag("-v,--sources", given.sources,
               "With each candidate release, the sources its entry names.")
      ->option_text(" ");
  app.add_flag("-z,--archives", given.archives,
               "A folder search also reads the archives it meets (any that\n"
               "libarchive reads); an archive named as a PATH is always read.")
      ->option_text(" ");
  app.add_flag("--draft-entry", given.draftEntry,
               "For each client no SHA-256 names, a catalogue entry with\n"
               "every fact read, to fill in and add (implies --hash).")
      ->option_text(" ");
  app.add_option("--catalogue", given.catalogues,
                 "Releases of your own in a TOML file, in force after the\n"
                 "built-in ones and those of your own file\n" +
                     (userCatalogue ? ShownText(*userCatalogue, TextSource::kSystem)
                                    : std::string("(none: no configuration folder is set)")) +
                     "\nwhen it exists; repeatable.")
      ->option_text("FILE")
      ->allow_extra_args(false);  // one FILE each time: "--catalogue a.toml PATH"
  app.add_option("--server", given.servers,
                 "A game server's configuration (Server.ini: its\n"
                 "AllowedProtocolRevisions, or MinProtocolRevision and\n"
                 "MaxProtocolRevision): whether it accepts each client, and which\n"
                 "releases it would; a refused client is a problem; repeatable.")
      ->option_text("FILE")
      ->allow_extra_args(false);
  app.add_option("--protocol", given.protocols,
                 "The releases of each protocol number N, without any client\n"
                 "(exit 1 when the catalogue holds one of them for none).")
      ->option_text("N[,N...]")
      ->allow_extra_args(false);
  app.add_flag("--list-releases", given.listReleases,
               "Print the catalogue of releases in force (with --json, as\n"
               "JSON Lines) and exit.")
      ->option_text(" ");
  app.add_option("--check-catalogue", given.checkCatalogues,
                 "Check catalogue files against the catalogue's rules: each\n"
                 "fault as FILE:LINE: what is wrong; exit 0 when all are clean.")
      ->option_text("FILE...")
      ->expected(1, -1);
  app.set_version_flag("-V,--version", std::string(kScannerName) + " " + L2BI_VERSION +
                                           "\nbuilt-in catalogue: " +
                                           std::to_string(BuiltInReleases().size()) +
                                           " releases, " + BuiltInCatalogueDate());
  app.footer(
      "Exit codes: 0 every client read, each with a protocol version; 1 a client has a\n"
      "problem (all are still reported); 2 bad usage, a catalogue or server's configuration\n"
      "that cannot be used, or a PATH missing or without a client.");
  // Unknown options are said by CheckArguments, in this program's words.
  app.allow_extras();
}

// The options as given, or none when the command line ended the run (help, the version, or
// what CLI11 itself refuses), with `ended` set to how.
std::optional<GivenArguments> ReadGiven(const std::vector<std::string>& arguments,
                                        const std::optional<std::string>& userCatalogue,
                                        std::vector<std::string>* extras, ReadArguments* ended) {
  GivenArguments given;
  CLI::App app("Identifies Lineage 2 client builds from their Engine.dll and Core.dll files,\n"
               "without running them: the release, its protocol version, engine build date\n"
               "and build path.",
               kScannerName);
  DescribeOptions(app, given, userCatalogue);
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) {  // --help or --version
      // Printed here rather than by CLI11, so that a failed write is known and said.
      std::ostringstream out;
      std::ostringstream err;
      app.exit(e, out, err);
      *ended = {std::nullopt, WriteOutput(out.str()) ? ExitCode::kRead : ExitCode::kProblem};
      return std::nullopt;
    }
    // "--catalogue: 1 required TEXT missing": the option is named before the colon.
    const std::string what = e.what();
    const std::size_t colon = what.find(':');
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr && colon != std::string::npos) {
      const std::string option = what.substr(0, colon);
      *ended = UsageError(option + ": needs " + WhatItTakes(option));
      return std::nullopt;
    }
    *ended = UsageError(what);
    return std::nullopt;
  }
  *extras = app.remaining();
  return given;
}

// -j's value: digits for a number from 1 to kMaxJobs.
std::optional<unsigned> JobCount(const std::string& text) {
  const bool digits = !text.empty() && text.size() <= 9 &&
                      std::all_of(text.begin(), text.end(),
                                  [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) return std::nullopt;
  const std::uint64_t count = std::stoull(text);
  if (count < 1 || count > kMaxJobs) return std::nullopt;
  return static_cast<unsigned>(count);
}

// The usage error of options that do not go together, if any; `asking` is whether protocol
// numbers were given.
// Said in the order a person meets them: output formats first, then the commands that take
// no client, then what those commands refuse.
std::optional<std::string> Clash(const GivenArguments& given, bool asking) {
  const bool infoTxt = given.infoTxt.has_value();
  const auto together = [](const char* a, const char* b) {
    return std::string(a) + " and " + b + " cannot be used together";
  };
  if (given.json && infoTxt) return together("--json", "--info-txt");
  if (given.draftEntry && given.json) return together("--draft-entry", "--json");
  if (given.draftEntry && infoTxt) return together("--draft-entry", "--info-txt");
  const bool checking = !given.checkCatalogues.empty();
  if (given.listReleases + checking + asking > 1) {
    return std::string("--list-releases, --check-catalogue and --protocol cannot be used together");
  }
  if (!given.listReleases && !checking && !asking) return std::nullopt;
  const char* listing = given.listReleases ? "--list-releases"
                        : checking         ? "--check-catalogue"
                                           : "--protocol";
  if (!given.servers.empty()) return together(listing, "--server");
  if (!given.paths.empty()) return std::string(listing) + " takes no PATH";
  if (infoTxt) return together(listing, "--info-txt");
  if (given.hash) return together(listing, "--hash");
  if (given.draftEntry) return together(listing, "--draft-entry");
  return std::nullopt;
}

ScanMode ModeOf(const GivenArguments& given, bool asking) {
  if (!given.checkCatalogues.empty()) return ScanMode::kCheckCatalogues;
  if (given.listReleases) return ScanMode::kListReleases;
  if (asking) return ScanMode::kProtocols;
  if (given.infoTxt) return ScanMode::kInfoTxt;
  return ScanMode::kListing;
}

}  // namespace

ReadArguments ReadScanArguments(const std::vector<std::string>& arguments,
                                const std::optional<std::string>& userCatalogue) {
  ReadArguments ended;
  std::vector<std::string> extras;
  std::optional<GivenArguments> given = ReadGiven(arguments, userCatalogue, &extras, &ended);
  if (!given) return ended;
  if (!extras.empty()) {
    return UsageError(extras.front() + ": not an option of " + kScannerName);
  }

  ScanArguments checked;
  if (given->jobs) {
    const std::optional<unsigned> jobs = JobCount(*given->jobs);
    if (!jobs) {
      return UsageError("-j " + *given->jobs + ": not a number of jobs from 1 to " +
                        std::to_string(kMaxJobs));
    }
    checked.jobs = *jobs;
  } else {
    checked.jobs = ProcessorCount();
  }
  for (const std::string& text : given->protocols) {
    std::string fault;
    std::vector<std::uint32_t> numbers;
    if (!ReadProtocolNumbers(text, &numbers, &fault)) return UsageError("--protocol: " + fault);
    for (const std::uint32_t number : numbers) {
      if (std::find(checked.protocols.begin(), checked.protocols.end(), number) ==
          checked.protocols.end()) {
        checked.protocols.push_back(number);
      }
    }
  }
  if (const std::optional<std::string> clash = Clash(*given, !checked.protocols.empty())) {
    return UsageError(*clash);
  }
  if (given->infoTxt && given->infoTxt->empty()) {
    return UsageError("--info-txt: needs " + WhatItTakes("--info-txt"));
  }

  checked.mode = ModeOf(*given, !checked.protocols.empty());
  checked.paths = std::move(given->paths);
  // Like ripgrep and fd: no PATH searches the current folder.
  const bool searches = checked.mode == ScanMode::kInfoTxt || checked.mode == ScanMode::kListing;
  if (checked.paths.empty() && searches) checked.paths.push_back(".");
  checked.json = given->json;
  checked.infoTxt = given->infoTxt.value_or("");
  // The entry names the engine by its digest.
  checked.hash = given->hash || given->draftEntry;
  checked.sources = given->sources;
  checked.draftEntry = given->draftEntry;
  checked.archives = given->archives;
  checked.catalogues = std::move(given->catalogues);
  checked.checkCatalogues = std::move(given->checkCatalogues);
  checked.servers = std::move(given->servers);
  return {std::move(checked), ExitCode::kRead};
}

}  // namespace l2bi
