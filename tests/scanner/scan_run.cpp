#include "scanner/scan_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#ifndef L2BI_SCAN_EXE
#error "L2BI_SCAN_EXE is set by the build"
#endif

extern char** environ;

namespace l2bi {
namespace {

// The test's environment with `changes` made to it.
std::vector<std::string> Environment(const std::vector<std::string>& changes) {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) variables.push_back(*variable);
  for (const std::string& change : changes) {
    const std::string name = change.substr(0, change.find('='));
    const auto same = [&name](const std::string& variable) {
      return variable.compare(0, name.size() + 1, name + "=") == 0;
    };
    variables.erase(std::remove_if(variables.begin(), variables.end(), same), variables.end());
    if (change.find('=') != std::string::npos) variables.push_back(change);
  }
  return variables;
}

}  // namespace

ScanRun RunScan(const std::vector<std::string>& arguments, const std::string& outFile,
                const std::string& errFile, const ScanSetting& setting) {
  std::vector<std::string> all = setting.prefix;
  all.push_back(L2BI_SCAN_EXE);
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables = Environment(setting.environment);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (setting.outFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, setting.outFd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // After the files are opened, so that their names are the test's, not the folder's.
  if (!setting.folder.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, setting.folder.c_str());
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  ScanRun run;
  pid_t pid = 0;
  const int spawned =
      posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(spawned);
    return run;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (setting.outFd < 0) run.out = ReadAll(outFile);
  run.err = ReadAll(errFile);
  return run;
}

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

void WriteAll(const std::string& path, const Bytes& bytes) {
  WriteAll(path, std::string(bytes.begin(), bytes.end()));
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

void ExpectErrorLines(const std::string& err, const std::vector<std::string>& needles) {
  const std::vector<std::string> lines = Lines(err);
  ASSERT_EQ(lines.size(), needles.size()) << err;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind("l2buildinfo-scan: ", 0), 0u) << lines[i];
    EXPECT_NE(lines[i].find(needles[i]), std::string::npos) << lines[i] << " lacks " << needles[i];
  }
}

}  // namespace l2bi
