#pragma once

#include "common/base/bytes.hpp"

namespace tavrel::crypto {

// Whether `signature` (DER) is an ECDSA P-256 signature with SHA-256 over `data` by the key of the certificate
// (DER). A certificate that cannot be read, or whose key is no P-256 key, verifies nothing.
bool verify_es256(ByteView certificate, ByteView data, ByteView signature);

}  // namespace tavrel::crypto
