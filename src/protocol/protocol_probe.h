// Finds the protocol text that the engine's exported PrepareLoad method pushes near its
// start, without running any of its code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "memory/memory_view.h"

namespace l2bi {

// Follows the chain of `jmp rel32` instructions that may stand in front of the method's
// own code and returns the address where it begins. A first byte other than 0xE9 ends the
// chain. A jump whose target computes to 0 gives 0. None when the chain cannot be
// followed: a byte or displacement of it cannot be read, or it is longer than any real
// chain of thunks (a jump to itself or any other cycle).
std::optional<std::uint32_t> ResolveJumpThunks(const MemoryView& memory,
                                               std::uint32_t exportAddress);

// The bytes, up to the first zero byte, at the address that a `push imm32` at
// `code` + 26, or else at `code` + 59, carries. Empty when `code` is 0, when neither
// position holds the push, and when any byte on the way cannot be read.
std::string FindProtocolString(const MemoryView& memory, std::uint32_t code);

}  // namespace l2bi
