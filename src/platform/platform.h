// What the run needs from the operating system. The Windows implementation is the only
// code that includes <windows.h>; tests drive the run through a fake that records calls.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "memory/memory_view.h"

namespace l2bi {

// A file opened for writing; closed by Close or, at the latest, on destruction.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Appends the bytes as they are; false when they could not all be written.
  virtual bool Write(const std::string& bytes) = 0;
  // Writes out anything still held and closes the file; false when that failed.
  virtual bool Close() = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Loads a library by bare name through the system's standard search; its module handle,
  // which is its base address, or 0 when it could not be loaded.
  virtual std::uint32_t LoadGameLibrary(const wchar_t* name) = 0;
  // The address of an exported function of a loaded library, or 0.
  virtual std::uint32_t FindExport(std::uint32_t module, const char* name) = 0;
  virtual void ReleaseLibrary(std::uint32_t module) = 0;

  virtual void ShowConsoleTitle(const std::string& title) = 0;
  virtual std::FILE* StandardOutput() = 0;

  // The memory of this process, as the game libraries and the loader see it.
  virtual const MemoryView& Memory() = 0;
  // The address of the current thread's environment block.
  virtual std::uint32_t ThreadEnvironmentBlock() = 0;

  // Creates or truncates a file in the current directory for writing, shared for reading
  // and writing but not for deletion; null when that fails, leaving an existing file as it was.
  virtual std::unique_ptr<OutputFile> CreateOutputFile(const wchar_t* name) = 0;

  // Ends the process at once with `exitCode`: no exit handlers, no static destructors, no
  // flush of buffered streams.
  [[noreturn]] virtual void TerminateProcess(std::uint32_t exitCode) = 0;
};

}  // namespace l2bi
