// The run's view of Windows: kernel32 calls, the console and this process's memory.
#pragma once

#include "platform/platform.h"
#include "platform/process_memory.h"

namespace l2bi {

class WindowsPlatform final : public Platform {
 public:
  std::uint32_t LoadGameLibrary(const wchar_t* name) override;
  std::uint32_t FindExport(std::uint32_t module, const char* name) override;
  void ReleaseLibrary(std::uint32_t module) override;
  void ShowConsoleTitle(const std::string& title) override;
  std::FILE* StandardOutput() override;
  const MemoryView& Memory() override;
  std::uint32_t ThreadEnvironmentBlock() override;
  std::unique_ptr<OutputFile> CreateOutputFile(const wchar_t* name) override;
  [[noreturn]] void TerminateProcess(std::uint32_t exitCode) override;

 private:
  ProcessMemory memory_;
};

}  // namespace l2bi
