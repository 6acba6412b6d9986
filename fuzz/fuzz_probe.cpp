// Engine memory of one to four buffers at chosen addresses, all from the input, so that
// jumps can land in another buffer, wrap around, or point nowhere; then the probe and the
// version, as the run calls them.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/buffer_memory.h"
#include "protocol/protocol_probe.h"
#include "protocol/protocol_version.h"

namespace {

struct Outcome {
  std::optional<std::uint32_t> code;
  std::string text;
  std::uint32_t version;
};

Outcome Probe(const l2bi::MemoryView& memory, std::uint32_t exportAddress, std::FILE* console) {
  Outcome outcome;
  outcome.code = l2bi::ResolveJumpThunks(memory, exportAddress);
  outcome.text = outcome.code ? l2bi::FindProtocolString(memory, *outcome.code) : std::string();
  outcome.version = l2bi::ParseProtocolVersion(outcome.text, console);
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::FILE* console = std::fopen("/dev/null", "w");
  FuzzedDataProvider input(data, size);
  const std::uint32_t exportAddress = input.ConsumeIntegral<std::uint32_t>();
  const int buffers = input.ConsumeIntegralInRange(1, 4);
  l2bi::BufferMemory memory;
  for (int b = 0; b < buffers; ++b) {
    // Near the export more often than not, so that probes and jumps find bytes.
    const std::uint32_t base = input.ConsumeBool()
                                   ? exportAddress + input.ConsumeIntegralInRange<std::int32_t>(-128, 128)
                                   : input.ConsumeIntegral<std::uint32_t>();
    const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, 512);
    memory.Add(base, input.ConsumeBytes<std::uint8_t>(length));
  }

  const Outcome first = Probe(memory, exportAddress, console);
  if (std::memchr(first.text.data(), 0, first.text.size()) != nullptr) std::abort();
  if (first.version > l2bi::kMaxProtocolVersion) std::abort();
  const Outcome second = Probe(memory, exportAddress, console);
  if (second.code != first.code || second.text != first.text || second.version != first.version) {
    std::abort();
  }
  return 0;
}
