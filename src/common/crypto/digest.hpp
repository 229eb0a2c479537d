#pragma once

#include <array>
#include <string>

#include "common/base/bytes.hpp"

namespace tavrel::crypto {

using Sha256 = std::array<uint8_t, 32>;

Sha256 sha256_digest(ByteView bytes);
Sha256 hmac_sha256(ByteView key, ByteView message);

// The digest as 64 lower-case hexadecimal digits: the form of certificate pins and fingerprints.
std::string sha256(ByteView bytes);

// Looks at every byte, wherever the first difference is. The lengths are no secret.
bool equal_in_constant_time(ByteView a, ByteView b);

}  // namespace tavrel::crypto
