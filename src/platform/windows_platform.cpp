#include "platform/windows_platform.h"

#include <windows.h>

namespace l2bi {
namespace {

std::uint32_t AddressOf(const void* pointer) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

HMODULE ModuleOf(std::uint32_t address) {
  return reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(address));
}

class WindowsFile final : public OutputFile {
 public:
  explicit WindowsFile(HANDLE handle) : handle_(handle) {}
  ~WindowsFile() override { Close(); }

  bool Write(const std::string& bytes) override {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0 && handle_ != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      if (!WriteFile(handle_, data, static_cast<DWORD>(left), &written, nullptr) || written == 0) {
        return false;
      }
      data += written;
      left -= written;
    }
    return left == 0;
  }

  bool Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return true;
    const bool closed = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

}  // namespace

std::uint32_t WindowsPlatform::LoadGameLibrary(const wchar_t* name) {
  return AddressOf(LoadLibraryW(name));
}

std::uint32_t WindowsPlatform::FindExport(std::uint32_t module, const char* name) {
  return AddressOf(reinterpret_cast<const void*>(GetProcAddress(ModuleOf(module), name)));
}

void WindowsPlatform::ReleaseLibrary(std::uint32_t module) { FreeLibrary(ModuleOf(module)); }

void WindowsPlatform::ShowConsoleTitle(const std::string& title) { SetConsoleTitleA(title.c_str()); }

std::FILE* WindowsPlatform::StandardOutput() { return stdout; }

const MemoryView& WindowsPlatform::Memory() { return memory_; }

std::uint32_t WindowsPlatform::ThreadEnvironmentBlock() {
  std::uint32_t teb;
  __asm__("movl %%fs:0x18, %0" : "=r"(teb));  // NT_TIB.Self
  return teb;
}

std::unique_ptr<OutputFile> WindowsPlatform::CreateOutputFile(const wchar_t* name) {
  const HANDLE handle = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<WindowsFile>(handle);
}

void WindowsPlatform::TerminateProcess(std::uint32_t exitCode) {
  ::TerminateProcess(GetCurrentProcess(), exitCode);
  // Terminating the own process does not return; this only tells the compiler so.
  ExitProcess(exitCode);
}

}  // namespace l2bi
