#include "protocol/protocol_probe.h"

namespace l2bi {
namespace {

constexpr std::uint8_t kJmpRel32 = 0xE9;   // jmp rel32
constexpr std::uint8_t kPushImm32 = 0x68;  // push imm32
constexpr std::uint32_t kJmpLength = 5;    // opcode and 32-bit displacement

// Real import and incremental-link thunks add one or two hops; a chain this long is a
// cycle or garbage, and following it further would never end.
constexpr int kMaxJumpHops = 64;

// Where the push of the text's address may stand, in the order they are tried.
constexpr std::uint32_t kProbeOffsets[] = {26, 59};

}  // namespace

std::optional<std::uint32_t> ResolveJumpThunks(const MemoryView& memory,
                                               std::uint32_t exportAddress) {
  std::uint32_t address = exportAddress;
  for (int hop = 0; hop <= kMaxJumpHops; ++hop) {
    const std::optional<std::uint8_t> opcode = ReadU8(memory, address);
    if (!opcode) return std::nullopt;
    if (*opcode != kJmpRel32) return address;
    const std::optional<std::uint32_t> displacement = ReadU32(memory, address + 1);
    if (!displacement) return std::nullopt;
    // Modulo 2^32, like the processor: a negative displacement is its two's complement.
    address = address + kJmpLength + *displacement;
    if (address == 0) return 0;
  }
  return std::nullopt;
}

std::string FindProtocolString(const MemoryView& memory, std::uint32_t code) {
  if (code == 0) return {};
  for (const std::uint32_t offset : kProbeOffsets) {
    const std::optional<std::uint8_t> opcode = ReadU8(memory, code + offset);
    if (!opcode) return {};
    if (*opcode != kPushImm32) continue;
    const std::optional<std::uint32_t> text = ReadU32(memory, code + offset + 1);
    if (!text) return {};
    return ReadCString(memory, *text).value_or(std::string());
  }
  return {};
}

}  // namespace l2bi
