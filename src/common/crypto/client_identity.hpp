#pragma once

#include <string>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"

namespace tavrel::crypto {

// How the viewer presents itself to the relay and the host, which only pin the certificate's digest.
struct ClientIdentity {
  Bytes certificate;  // DER
  Bytes private_key;  // PKCS#8 DER
  std::string certificate_sha256;
};

// A fresh P-256 key in a self-signed certificate that never runs out. Nothing is stored.
Result<ClientIdentity> make_client_certificate();

// The certificate's serial number for the key at `point` (0x04, X, Y): the first 20 bytes of the point's SHA-256
// with the top bit cleared, as the content bytes of a DER INTEGER.
Bytes serial_of_point(ByteView point);

}  // namespace tavrel::crypto
