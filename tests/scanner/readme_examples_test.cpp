// The examples of the scanner's output in README.md are what it prints today: each block that
// begins with "$ l2buildinfo-scan ARGS" is run, as written, from the project's folder, on the
// sample clients the host build makes, and its output compared with the block's lines.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scanner/scan_run.h"

namespace l2bi {
namespace {

struct Example {
  std::vector<std::string> arguments;
  std::string output;
  std::string command;  // as the README writes it
};

// The README's indented blocks that begin with the scanner's command line, with the build
// folder of the README ("build/host/") given as this build's own.
std::vector<Example> Examples(const std::string& readme, const std::string& buildFolder) {
  const auto ours = [&buildFolder](std::string text) {
    for (std::size_t at = text.find("build/host/"); at != std::string::npos;
         at = text.find("build/host/", at + buildFolder.size())) {
      text.replace(at, 11, buildFolder);
    }
    return text;
  };
  std::vector<Example> examples;
  const std::vector<std::string> lines = Lines(readme);
  const std::string prompt = "    $ l2buildinfo-scan ";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(prompt, 0) != 0) continue;
    Example example;
    example.command = lines[i].substr(6);
    std::string words = ours(lines[i].substr(prompt.size()));
    for (std::size_t start = 0; start < words.size();) {
      const std::size_t end = words.find(' ', start);
      example.arguments.push_back(words.substr(start, end == std::string::npos ? end : end - start));
      start = end == std::string::npos ? words.size() : end + 1;
    }
    for (++i; i < lines.size() && lines[i].rfind("    ", 0) == 0; ++i) {
      example.output += ours(lines[i].substr(4)) + "\n";
    }
    examples.push_back(example);
  }
  return examples;
}

TEST(ReadmeExamplesTest, EachExampleIsWhatTheScannerPrints) {
  const std::vector<Example> examples =
      Examples(ReadAll(L2BI_SOURCE_DIR "/README.md"), L2BI_BUILD_FOLDER "/");
  ASSERT_FALSE(examples.empty()) << "README.md shows no output of l2buildinfo-scan";
  ScanSetting setting;
  setting.folder = L2BI_SOURCE_DIR;
  // The user's own catalogue where the README's reader has it, and none there.
  setting.environment = {"XDG_CONFIG_HOME", "HOME=/home/you"};
  for (const Example& example : examples) {
    SCOPED_TRACE(example.command);
    const ScanRun run = RunScan(example.arguments, L2BI_BINARY_DIR "/readme.stdout",
                                L2BI_BINARY_DIR "/readme.stderr", setting);
    EXPECT_EQ(run.out, example.output) << run.err;
  }
}

}  // namespace
}  // namespace l2bi
