// A Platform for driving the run in tests: libraries, exports and memory are set up in
// advance, and everything the run does is recorded.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/buffer_memory.h"
#include "platform/platform.h"

namespace l2bi {

// Thrown by FakePlatform::TerminateProcess to leave the run the way the process would end.
struct ProcessTerminated {
  std::uint32_t exitCode;
};

class FakePlatform final : public Platform {
 public:
  FakePlatform();
  ~FakePlatform() override;

  // Set-up.
  BufferMemory memory;
  std::map<std::wstring, std::uint32_t> libraries;  // bare name -> module handle
  std::map<std::pair<std::uint32_t, std::string>, std::uint32_t> exports;
  std::uint32_t teb = 0;
  bool reportFileOpens = true;

  // What the run did.
  std::vector<std::wstring> loaded;
  std::vector<std::string> exportsResolved;  // names asked of the loader
  std::vector<std::uint32_t> released;
  std::vector<std::string> titles;
  std::optional<std::uint32_t> exitCode;
  std::vector<std::wstring> filesCreated;
  std::string fileBytes;  // everything written to the report file
  bool fileClosed = false;

  std::string ConsoleOutput() const;

  // Runs RunInspection until the process would end.
  void Run();

  std::uint32_t LoadGameLibrary(const wchar_t* name) override;
  std::uint32_t FindExport(std::uint32_t module, const char* name) override;
  void ReleaseLibrary(std::uint32_t module) override;
  void ShowConsoleTitle(const std::string& title) override;
  std::FILE* StandardOutput() override { return console_; }
  const MemoryView& Memory() override { return memory; }
  std::uint32_t ThreadEnvironmentBlock() override { return teb; }
  std::unique_ptr<OutputFile> CreateOutputFile(const wchar_t* name) override;
  [[noreturn]] void TerminateProcess(std::uint32_t code) override;

 private:
  std::FILE* console_;
};

}  // namespace l2bi
