#include "common/crypto/digest.hpp"

#include <nettle/hmac.h>
#include <nettle/sha2.h>

#include "common/base/encoding.hpp"

// Nettle names its functions through macros, and one of them would rename ours.
#undef sha256_digest

namespace tavrel::crypto {

Sha256 sha256_digest(ByteView bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), bytes.data());
  Sha256 digest;
  nettle_sha256_digest(&context, digest.size(), digest.data());
  return digest;
}

Sha256 hmac_sha256(ByteView key, ByteView message) {
  hmac_sha256_ctx context;
  hmac_sha256_set_key(&context, key.size(), key.data());
  hmac_sha256_update(&context, message.size(), message.data());
  Sha256 digest;
  hmac_sha256_digest(&context, digest.size(), digest.data());
  return digest;
}

std::string sha256(ByteView bytes) { return to_hex(sha256_digest(bytes)); }

bool equal_in_constant_time(ByteView a, ByteView b) {
  if (a.size() != b.size()) return false;
  uint8_t difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= a[i] ^ b[i];
  return difference == 0;
}

}  // namespace tavrel::crypto
