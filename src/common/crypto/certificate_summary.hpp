#pragma once

#include <ctime>
#include <string>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"

namespace tavrel::crypto {

// What a person is shown of a certificate before trusting it.
struct CertificateSummary {
  std::string subject;  // "CN=Root,O=Example", as RFC 4514 writes it
  bool is_ca = false;   // its basic constraints say it may sign certificates
  time_t not_before = 0;
  time_t not_after = 0;
};

// Fails with the reader's reason when the DER is no X.509 certificate.
Result<CertificateSummary> summarise_certificate(ByteView der);

}  // namespace tavrel::crypto
