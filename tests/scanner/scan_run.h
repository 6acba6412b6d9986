// Running the real l2buildinfo-scan from a test as a shell would, and the small file and
// text helpers the scanner's command-line tests share.
#pragma once

#include <string>
#include <vector>

#include "support/bytes.h"

namespace l2bi {

struct ScanRun {
  int exitCode = -1;  // 128 + the signal's number when a signal ended it
  std::string out;
  std::string err;
};

// How to start the scanner beyond its arguments.
struct ScanSetting {
  // A program (and its arguments) that starts the scanner: setpriv, prlimit.
  std::vector<std::string> prefix;
  // Standard output goes here when it is 0 or more (ScanRun::out is then empty); else to
  // `outFile`, which is read back.
  int outFd = -1;
  // The folder it runs in; the test's own when empty.
  std::string folder;
  // Changes to the test's environment: "NAME=value" sets NAME, "NAME" alone removes it.
  std::vector<std::string> environment;
};

// Runs the scanner with `arguments`: standard input is /dev/null, SIGPIPE has its default
// action, standard output and standard error go through `outFile` and `errFile`, which are
// replaced.
ScanRun RunScan(const std::vector<std::string>& arguments, const std::string& outFile,
                const std::string& errFile, const ScanSetting& setting = {});

std::string ReadAll(const std::string& path);
// Writes the file whole, making the folders above it first.
void WriteAll(const std::string& path, const std::string& bytes);
void WriteAll(const std::string& path, const Bytes& bytes);

std::vector<std::string> Lines(const std::string& text);

// Standard error: exactly these lines, each the program's name and then text holding one
// of `needles`, in order.
void ExpectErrorLines(const std::string& err, const std::vector<std::string>& needles);

}  // namespace l2bi
