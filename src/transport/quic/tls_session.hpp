#pragma once

#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/base/error.hpp"
#include "common/base/scope.hpp"
#include "transport/quic/client_config.hpp"

namespace tavrel::quic {

// One connection's TLS session, which ngtcp2's crypto helper drives. Owned by the connection, on its thread.
class TlsSession {
 public:
  using Session = Owned<gnutls_session_int, gnutls_deinit>;
  using Credentials = Owned<gnutls_certificate_credentials_st, gnutls_certificate_free_credentials>;

  // Checks the server with the configuration's check, offers its ALPN ids, and presents its identity if it has one.
  // `server_name` goes into SNI when it is a DNS name.
  static Result<TlsSession> client(const ClientConfig& config, std::string_view server_name);

  // A session that someone else set up, ngtcp2's crypto helper included.
  static TlsSession adopt(Session session, Credentials credentials);

  TlsSession(TlsSession&&) noexcept;
  TlsSession& operator=(TlsSession&&) noexcept;
  ~TlsSession();

  // The connection it serves; ngtcp2's crypto helper asks for it.
  void attach(ngtcp2_conn* conn);
  gnutls_session_t native() const { return session_.get(); }

  std::string selected_alpn() const;
  // Why our server check refused the peer, once it has.
  const std::optional<Error>& refusal() const;

  struct Peer;

 private:
  TlsSession(Session session, Credentials credentials, std::unique_ptr<Peer> peer);

  Credentials credentials_;
  std::unique_ptr<Peer> peer_;
  Session session_;
};

// The TLS library's own text for an error code.
Error tls_error(int code, std::string_view step);

}  // namespace tavrel::quic
