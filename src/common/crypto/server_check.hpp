#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"

namespace tavrel::crypto {

// Decides whether a TLS server's certificates are those of the peer that was meant. The handshake itself proves
// that the server holds the first one's key. Immutable, so connections on any thread can share one.
class ServerCheck {
 public:
  virtual ~ServerCheck() = default;

  // `chain` is DER, the server's own certificate first. `server_name` is a DNS name or an IP address.
  virtual Result<> check(std::span<const Bytes> chain, std::string_view server_name, int64_t unix_seconds) const = 0;
};

// By name and chain: the broker, and a host that was granted without a pin.
class StandardServerCert : public ServerCheck {
 public:
  explicit StandardServerCert(std::vector<Bytes> roots) : roots_(std::move(roots)) {}

  Result<> check(std::span<const Bytes> chain, std::string_view server_name, int64_t unix_seconds) const override;

 protected:
  std::vector<Bytes> roots_;
};

// By name and chain, and the certificate must list the relay purpose.
class RelayServerCert final : public StandardServerCert {
 public:
  static Result<RelayServerCert> create(std::vector<Bytes> roots);

  Result<> check(std::span<const Bytes> chain, std::string_view server_name, int64_t unix_seconds) const override;

 private:
  explicit RelayServerCert(std::vector<Bytes> roots) : StandardServerCert(std::move(roots)) {}
};

// By the SHA-256 of the certificate, and nothing else.
class PinnedServerCert final : public ServerCheck {
 public:
  // Only the pin's letters and digits count, in either case.
  explicit PinnedServerCert(std::string_view pin);

  Result<> check(std::span<const Bytes> chain, std::string_view server_name, int64_t unix_seconds) const override;

 private:
  std::string pin_;
};

}  // namespace tavrel::crypto
