// l2buildinfo-scan: identifies Lineage 2 client builds from their library files, one
// client or a whole archive of them, for people and for scripts.
#include <optional>
#include <string>
#include <vector>

#include "catalogue/release.h"
#include "client/client_answer.h"
#include "platform/scan_system.h"
#include "scanner/catalogue_commands.h"
#include "scanner/exit_code.h"
#include "scanner/info_txt_command.h"
#include "scanner/listing_command.h"
#include "scanner/release_catalogue.h"
#include "scanner/scanner_arguments.h"
#include "scanner/server_files.h"
#include "scanner/standard_error.h"

namespace l2bi {
namespace {

// What the run reads before it scans anything: the catalogue in force and, for a run over
// clients, each server's configuration. Each is whole before anything is scanned: a mistake
// in one is the user's to mend, and a scan against part of it would name releases it should
// not. False, with the reason said on standard error, when one cannot be used.
bool ReadSetting(const ScanArguments& arguments, const std::optional<std::string>& userCatalogue,
                 std::vector<Release>* catalogue, AnswerSetting* setting) {
  std::string error;
  std::vector<std::string> warnings;
  if (!LoadCatalogue(userCatalogue, arguments.catalogues, catalogue, &error, &warnings)) {
    Error(error);
    return false;
  }
  for (const std::string& warning : warnings) Error(warning);
  setting->front = AnswerFront::kScanner;
  setting->userCatalogueFile = userCatalogue;
  setting->hashesAsked = arguments.hash;
  // The catalogue's own commands hold no client against a server.
  const bool overClients =
      arguments.mode == ScanMode::kInfoTxt || arguments.mode == ScanMode::kListing;
  if (overClients && !ReadServerFiles(arguments.servers, &setting->servers, &error)) {
    Error(error);
    return false;
  }
  return true;
}

ExitCode Run(const std::vector<std::string>& commandLine) {
  const std::optional<std::string> userCatalogue = UserCatalogueFile();
  const ReadArguments read = ReadScanArguments(commandLine, userCatalogue);
  if (!read.arguments) return read.exitCode;
  const ScanArguments& arguments = *read.arguments;
  // A check reads the files it is given, not the catalogue in force.
  if (arguments.mode == ScanMode::kCheckCatalogues) {
    return CheckCatalogues(arguments.checkCatalogues);
  }
  std::vector<Release> catalogue;
  AnswerSetting setting;
  if (!ReadSetting(arguments, userCatalogue, &catalogue, &setting)) return ExitCode::kUsage;
  switch (arguments.mode) {
    case ScanMode::kListReleases:
      return ListReleases(catalogue, arguments.json);
    case ScanMode::kProtocols:
      return AnswerProtocols(arguments.protocols, catalogue, setting, arguments.json);
    case ScanMode::kInfoTxt:
      return RunInfoTxt(arguments, catalogue, setting);
    case ScanMode::kListing:
    case ScanMode::kCheckCatalogues:
      break;
  }
  return RunListing(arguments, catalogue, setting);
}

}  // namespace

// The scanner's whole run over its arguments (argv[0] first); returns the exit code.
int RunScanner(const std::vector<std::string>& arguments) {
  return ProcessExitCode(Run(arguments));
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
