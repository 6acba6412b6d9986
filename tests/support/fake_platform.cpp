#include "support/fake_platform.h"

#include "driver/run_inspection.h"

namespace l2bi {
namespace {

class RecordingFile final : public OutputFile {
 public:
  explicit RecordingFile(FakePlatform& platform) : platform_(platform) {}
  bool Write(const std::string& bytes) override {
    platform_.fileBytes += bytes;
    return true;
  }
  bool Close() override {
    platform_.fileClosed = true;
    return true;
  }

 private:
  FakePlatform& platform_;
};

}  // namespace

FakePlatform::FakePlatform() : console_(std::tmpfile()) {}

FakePlatform::~FakePlatform() { std::fclose(console_); }

std::string FakePlatform::ConsoleOutput() const {
  std::string text;
  std::fflush(console_);
  std::rewind(console_);
  for (int c; (c = std::fgetc(console_)) != EOF;) text.push_back(static_cast<char>(c));
  return text;
}

void FakePlatform::Run() {
  try {
    RunInspection(*this);
  } catch (const ProcessTerminated& terminated) {
    exitCode = terminated.exitCode;
  }
}

std::uint32_t FakePlatform::LoadGameLibrary(const wchar_t* name) {
  loaded.emplace_back(name);
  const auto found = libraries.find(name);
  return found == libraries.end() ? 0 : found->second;
}

std::uint32_t FakePlatform::FindExport(std::uint32_t module, const char* name) {
  exportsResolved.emplace_back(name);
  const auto found = exports.find({module, name});
  return found == exports.end() ? 0 : found->second;
}

void FakePlatform::ReleaseLibrary(std::uint32_t module) { released.push_back(module); }

void FakePlatform::ShowConsoleTitle(const std::string& title) { titles.push_back(title); }

std::unique_ptr<OutputFile> FakePlatform::CreateOutputFile(const wchar_t* name) {
  if (!reportFileOpens) return nullptr;
  filesCreated.emplace_back(name);
  return std::make_unique<RecordingFile>(*this);
}

void FakePlatform::TerminateProcess(std::uint32_t code) { throw ProcessTerminated{code}; }

}  // namespace l2bi
