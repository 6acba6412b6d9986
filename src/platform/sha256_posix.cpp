#include "platform/sha256.h"

#include <nettle/sha2.h>

namespace l2bi {

struct Sha256::State {
  sha256_ctx context;
};

Sha256::Sha256() : state_(new State) { sha256_init(&state_->context); }

Sha256::~Sha256() = default;

void Sha256::Update(const std::uint8_t* data, std::size_t size) {
  sha256_update(&state_->context, size, data);
}

bool Sha256::Finish(Sha256Digest* digest) {
  // Nettle resets the context after writing the digest: the next message starts empty.
  static_assert(sizeof *digest == SHA256_DIGEST_SIZE, "digest size");
  sha256_digest(&state_->context, SHA256_DIGEST_SIZE, digest->data());
  return true;
}

}  // namespace l2bi
