#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "common/crypto/path_check.hpp"

namespace tavrel::crypto {

// Why a server's certificate was refused: the kind of the error that a check returns, for the TLS alert that
// tells the server. The error's message says more.
enum class CertificateRefusal { BadEncoding, UnknownIssuer, OutOfDate, InvalidPurpose, NotValidForName, Other };

// The refusal that a check's error carries; Other for any other error.
CertificateRefusal refusal_of(const Error& error);

// Decides whether a TLS server's certificates are those of the peer that was meant. The handshake itself proves
// that the server holds the first one's key. Immutable, so connections on any thread can share one.
class ServerCheck {
 public:
  virtual ~ServerCheck() = default;

  // `chain` is DER, the server's own certificate first. `server_name` is a DNS name or an IP address.
  virtual Result<> check(std::span<const Bytes> chain, std::string_view server_name, int64_t unix_seconds) const = 0;
};

// By name and chain: the broker, and a host that was granted without a pin. A certificate that lists extended key
// usages must include server authentication.
class StandardServerCert : public ServerCheck {
 public:
  // Fails when a root cannot be read.
  static Result<StandardServerCert> create(std::span<const Bytes> roots);

  Result<> check(std::span<const Bytes> chain, std::string_view server_name, int64_t unix_seconds) const override;

 protected:
  explicit StandardServerCert(std::shared_ptr<const TrustAnchors> anchors) : anchors_(std::move(anchors)) {}

  std::shared_ptr<const TrustAnchors> anchors_;
};

// By name and chain, and the relay's own certificate must list the relay purpose as well.
class RelayServerCert final : public StandardServerCert {
 public:
  // Fails when a root cannot be read, or when there is none.
  static Result<RelayServerCert> create(std::span<const Bytes> roots);

  Result<> check(std::span<const Bytes> chain, std::string_view server_name, int64_t unix_seconds) const override;

 private:
  using StandardServerCert::StandardServerCert;
};

// By the SHA-256 of the server's own certificate, and nothing else: not the intermediates, the name, the dates or
// the purposes.
class PinnedServerCert final : public ServerCheck {
 public:
  // Only the pin's ASCII letters and digits count, in either case.
  explicit PinnedServerCert(std::string_view pin);

  Result<> check(std::span<const Bytes> chain, std::string_view server_name, int64_t unix_seconds) const override;

 private:
  std::string pin_;
};

}  // namespace tavrel::crypto
