#pragma once

#include <memory>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"

namespace tavrel::crypto {

// An ECDSA P-256 key pair held in this process's memory. Signatures are the raw 32-byte r and s, as CNG gives
// them, over the SHA-256 of the message. Immutable once made; any thread may sign.
class P256Key {
 public:
  static Result<P256Key> generate();

  Bytes public_point() const;  // uncompressed: 0x04, X, Y
  Result<Bytes> sign(ByteView message) const;

  struct Held;

 private:
  explicit P256Key(std::shared_ptr<const Held> held) : held_(std::move(held)) {}

  std::shared_ptr<const Held> held_;
};

// Whether `signature` (r then s, 64 bytes) is one of the key at `public_point` (65 bytes) over `message`.
bool verify_p256(ByteView public_point, ByteView message, ByteView signature);

}  // namespace tavrel::crypto
