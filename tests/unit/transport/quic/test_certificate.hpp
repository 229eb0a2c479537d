#pragma once

#include <memory>
#include <span>
#include <string>

#include "common/base/bytes.hpp"
#include "common/crypto/client_identity.hpp"
#include "common/crypto/server_check.hpp"

namespace tavrel::test {

// A fresh P-256 key in a self-signed certificate for `name`, as DER: enough for either side of a test handshake.
crypto::ClientIdentity make_test_certificate(const std::string& name);

// Accepts exactly one certificate, and says what it saw.
class ExactCertificate final : public crypto::ServerCheck {
 public:
  explicit ExactCertificate(Bytes expected) : expected_(std::move(expected)) {}

  Result<> check(std::span<const Bytes> chain, std::string_view server_name, int64_t) const override {
    if (chain.empty() || chain.front() != expected_)
      return fail("not the certificate that was meant for {}", server_name);
    return {};
  }

 private:
  Bytes expected_;
};

}  // namespace tavrel::test
