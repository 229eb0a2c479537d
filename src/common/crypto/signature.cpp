#include "common/crypto/signature.hpp"

#include "common/crypto/certificate.hpp"

namespace tavrel::crypto {

bool verify_es256(ByteView certificate, ByteView data, ByteView signature) {
  const auto signer = Certificate::from_der(certificate);
  return signer && signer->verifies_es256(data, signature);
}

}  // namespace tavrel::crypto
