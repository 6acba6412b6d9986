// SHA-256 of a stream of bytes, from the system's own well-kept implementation: Nettle on
// Linux, BCrypt (Cryptography API: Next Generation) on Windows. Nothing here is our own
// arithmetic, and this header includes no system header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace l2bi {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // Adds the `size` bytes at `data` to the message; any size, in any number of pieces.
  void Update(const std::uint8_t* data, std::size_t size);

  // Writes the digest of the bytes added since construction or the last Finish to `digest`
  // and ends that hash: the hasher then starts a new, empty message. False, with `digest`
  // untouched, only on Windows when the system's hash provider failed (it cannot be opened,
  // or a call on it fails); that message's bytes are then lost.
  bool Finish(Sha256Digest* digest);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace l2bi
