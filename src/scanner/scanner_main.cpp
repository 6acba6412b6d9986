// l2buildinfo-scan: identifies Lineage 2 client builds from their library files, one
// client or a whole archive of them, for people and for scripts.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "client/client_facts.h"
#include "client/client_json.h"
#include "client/info_txt.h"
#include "scanner/client_search.h"
#include "scanner/human_report.h"
#include "scanner/progress_line.h"
#include "platform/scan_system.h"
#include "platform/threads.h"
#include "scanner/report_file.h"
#include "scanner/scan_worker.h"

#ifndef L2BI_VERSION
#error "L2BI_VERSION is set by the build"
#endif

namespace l2bi {
namespace {

constexpr char kProgram[] = "l2buildinfo-scan";

constexpr int kExitRead = 0;      // every client read, each with a protocol version
constexpr int kExitProblem = 1;   // some client (or folder, or the report) has a problem
constexpr int kExitUsage = 2;     // bad options, or a PATH that is missing or holds no client

// How far the scan may run ahead of the output: results wait in memory for at most this
// many clients while an earlier one is still being read.
constexpr std::size_t kAhead = 256;

struct Options {
  std::vector<std::string> paths;
  bool json = false;
  std::optional<std::string> infoTxt;
  unsigned jobs = 1;
};

// One line on standard error, prefixed with the program's name; line breaks in the
// message become spaces so that it stays one line.
void Error(const std::string& message) {
  std::string line = std::string(kProgram) + ": " + message;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

bool WriteOut(const std::string& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
}

// None after printing help or the version (exit 0) or a usage error (exit 2).
std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, int* exitCode) {
  Options options;
  options.jobs = ProcessorCount();
  CLI::App app("Identifies Lineage 2 client builds from their Engine.dll and Core.dll files,\n"
               "without running them: protocol version, engine build date, build path.",
               kProgram);
  app.add_option("PATH", options.paths,
                 "An engine library (with Core.dll beside it), or a folder\n"
                 "searched for folders that hold Engine.dll, in any case.")
      ->required()
      ->option_text(" ");
  CLI::Option* json = app.add_flag("--json", options.json,
                                   "One JSON object per client and line (JSON Lines).")
                         ->option_text(" ");
  app.add_option("--info-txt", options.infoTxt,
                 "For exactly one client, write l2buildinfo.exe's info.txt,\n"
                 "byte for byte, to FILE (replaced whole) or - (standard output);\n"
                 "not with --json.")
      ->option_text("FILE")
      ->excludes(json);
  app.add_option("-j,--jobs", options.jobs, "Clients scanned at once (default: processors).")
      ->check(CLI::Range(1u, 1024u))
      ->option_text("N");
  app.set_version_flag("--version", std::string(kProgram) + " " + L2BI_VERSION);
  app.footer(
      "Exit codes: 0 every client read, each with a protocol version; 1 a client has a\n"
      "problem (all are still reported); 2 bad usage, or a PATH missing or without a client.");

  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) {  // --help or --version
      *exitCode = app.exit(e);
      return std::nullopt;
    }
    Error(std::string(e.what()) + " (see --help)");
    *exitCode = kExitUsage;
    return std::nullopt;
  }
  return options;
}

struct Client {
  ClientFiles files;
  ClientFacts facts;
};

bool FullyRead(const ClientFacts& facts) {
  return facts.problems.empty() && facts.protocolVersion.has_value();
}

// --info-txt: the report's bytes to the file or standard output, problems on standard error.
int WriteInfoTxt(const Client& client, const std::string& target) {
  const int exitCode = FullyRead(client.facts) ? kExitRead : kExitProblem;
  for (const std::string& problem : client.facts.problems) Error(client.files.folder + ": " + problem);
  const std::optional<std::string> bytes = InfoTxtBytes(client.facts);
  if (!bytes) {
    Error(client.files.engine + ": no info.txt: l2buildinfo.exe writes none for this engine");
    return kExitProblem;
  }
  if (target == "-") {
    if (!WriteOut(*bytes) || std::fflush(stdout) != 0) {
      Error("standard output: cannot be written");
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

}  // namespace

// The scanner's whole run over its arguments (argv[0] first); returns the exit code.
int RunScanner(const std::vector<std::string>& arguments) {
  int exitCode = kExitRead;
  const std::optional<Options> options = ParseOptions(arguments, &exitCode);
  if (!options) return exitCode;
  UseBinaryStandardOutput();

  std::vector<Client> clients;
  for (const std::string& path : options->paths) {
    ClientSearch search = FindClients(path);
    for (const std::string& problem : search.problems) Error(problem);
    if (!search.exists) {
      exitCode = kExitUsage;
    } else if (search.clients.empty()) {
      if (search.problems.empty()) Error(path + ": no client in it (no Engine.dll)");
      exitCode = kExitUsage;
    } else if (!search.problems.empty()) {
      exitCode = std::max(exitCode, kExitProblem);
    }
    for (ClientFiles& files : search.clients) clients.push_back({std::move(files), {}});
  }

  if (options->infoTxt) {
    if (exitCode == kExitUsage) return exitCode;
    if (clients.size() != 1) {  // the paths exist and hold clients, so at least two
      Error("--info-txt needs exactly one client; " + std::to_string(clients.size()) +
            " found, in " + clients[0].files.folder + " and " + clients[1].files.folder +
            (clients.size() > 2 ? " and others" : ""));
      return kExitUsage;
    }
  }

  ProgressLine progress(clients.size(), StandardErrorIsTerminal());
  std::vector<ScanWorker> workers(options->infoTxt ? 1 : options->jobs);
  const auto scan = [&](std::size_t i, unsigned worker) {
    Client& client = clients[i];
    client.facts = workers[worker].Scan(client.files);
    progress.Count();
  };

  if (options->infoTxt) {
    scan(0, 0);
    progress.Clear();
    return std::max(exitCode, WriteInfoTxt(clients.front(), *options->infoTxt));
  }

  // The threads start once for the run; each result is written as soon as every one before
  // it is, so results appear while a large archive is still being read.
  bool written = true;
  const auto emit = [&](std::size_t i) {
    progress.Clear();
    Client& client = clients[i];
    if (!FullyRead(client.facts)) exitCode = std::max(exitCode, kExitProblem);
    if (options->json) {
      written = WriteOut(ClientJsonLine(client.files, client.facts) + "\n") && written;
    } else {
      written = WriteOut((i == 0 ? "" : "\n") + HumanBlock(client.files, client.facts)) && written;
    }
    client.facts = ClientFacts();
    return true;
  };
  RunOrdered(clients.size(), options->jobs, kAhead, scan, emit);
  progress.Clear();
  if (std::fflush(stdout) != 0 || !written) {
    Error("standard output: cannot be written");
    exitCode = std::max(exitCode, kExitProblem);
  }
  return exitCode;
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
  return l2bi::RunScanner(arguments);
}
#else
int main(int argc, char** argv) {
  // Paths on POSIX are bytes: they pass through unchanged, whatever their encoding.
  return l2bi::RunScanner(std::vector<std::string>(argv, argv + argc));
}
#endif
