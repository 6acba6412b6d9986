#include "platform/sha256.h"

#include <algorithm>

#include <windows.h>
#include <bcrypt.h>

#include <vector>

namespace l2bi {
namespace {

constexpr ULONG kDigestSize = 32;

bool Succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace

// The provider and the hash object live as long as the hasher. The hash object's memory
// is ours (its size asked of the provider), which every Windows version with BCrypt
// accepts; a failure anywhere leaves `failed` set and the hasher inert.
struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  std::vector<UCHAR> hashObject;
  bool failed = false;

  bool CreateHash() {
    return Succeeded(BCryptCreateHash(algorithm, &hash, hashObject.data(),
                                      static_cast<ULONG>(hashObject.size()), nullptr, 0, 0));
  }

  void DestroyHash() {
    if (hash != nullptr) BCryptDestroyHash(hash);
    hash = nullptr;
  }
};

Sha256::Sha256() : state_(new State) {
  State& state = *state_;
  ULONG objectLength = 0;
  ULONG written = 0;
  if (!Succeeded(BCryptOpenAlgorithmProvider(&state.algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    state.algorithm = nullptr;
    state.failed = true;
    return;
  }
  if (!Succeeded(BCryptGetProperty(state.algorithm, BCRYPT_OBJECT_LENGTH,
                                   reinterpret_cast<PUCHAR>(&objectLength), sizeof objectLength,
                                   &written, 0))) {
    state.failed = true;
    return;
  }
  state.hashObject.resize(objectLength);
  if (!state.CreateHash()) {
    state.hash = nullptr;
    state.failed = true;
  }
}

Sha256::~Sha256() {
  state_->DestroyHash();
  if (state_->algorithm != nullptr) BCryptCloseAlgorithmProvider(state_->algorithm, 0);
}

void Sha256::Update(const std::uint8_t* data, std::size_t size) {
  State& state = *state_;
  // BCryptHashData takes a ULONG count: a larger piece goes in parts.
  constexpr std::size_t kMaxPiece = 0x40000000;
  while (size > 0 && !state.failed) {
    const std::size_t piece = size < kMaxPiece ? size : kMaxPiece;
    if (!Succeeded(BCryptHashData(state.hash, const_cast<PUCHAR>(data), static_cast<ULONG>(piece), 0))) {
      state.failed = true;
    }
    data += piece;
    size -= piece;
  }
}

bool Sha256::Finish(Sha256Digest* digest) {
  State& state = *state_;
  UCHAR bytes[kDigestSize];
  static_assert(sizeof bytes == sizeof *digest, "digest size");
  const bool finished = !state.failed && Succeeded(BCryptFinishHash(state.hash, bytes, kDigestSize, 0));

  // A finished hash object cannot take more bytes: a new one starts the next message.
  if (state.algorithm != nullptr) {
    state.DestroyHash();
    state.failed = !state.CreateHash();
    if (state.failed) state.hash = nullptr;
  }
  if (!finished) return false;
  std::copy(bytes, bytes + kDigestSize, digest->begin());
  return true;
}

}  // namespace l2bi
