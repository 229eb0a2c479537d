#include "transport/quic/tls_session.hpp"

#include <asio/ip/address.hpp>
#include <gnutls/x509.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <vector>

#include "common/base/time.hpp"

namespace tavrel::quic {
namespace {

// QUIC needs TLS 1.3; the rest is the library's usual choice.
constexpr const char* kPriorities =
    "%DISABLE_TLS13_COMPAT_MODE:NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:"
    "+CHACHA20-POLY1305:+AES-128-CCM";

bool is_ip_address(std::string_view name) {
  asio::error_code error;
  (void)asio::ip::make_address(std::string(name), error);
  return !error;
}

}  // namespace

// What the certificate callback needs, at an address that stays put. ngtcp2's crypto helper finds the connection
// through `ref`, which must come first: the session's pointer is to it.
struct TlsSession::Peer {
  ngtcp2_crypto_conn_ref ref{};
  ngtcp2_conn* conn = nullptr;
  std::shared_ptr<const crypto::ServerCheck> check;
  std::string server_name;
  std::optional<Error> refusal;
};

namespace {

ngtcp2_conn* conn_of(ngtcp2_crypto_conn_ref* ref) { return static_cast<ngtcp2_conn*>(ref->user_data); }

// GnuTLS asks after the server's certificate has been proven to hold its key; the answer is ours alone.
int check_server(gnutls_session_t session) {
  auto* peer = reinterpret_cast<TlsSession::Peer*>(gnutls_session_get_ptr(session));
  unsigned count = 0;
  const gnutls_datum_t* certificates = gnutls_certificate_get_peers(session, &count);
  if (!certificates || count == 0) {
    peer->refusal = Error("the server presented no certificate");
    return -1;
  }
  std::vector<Bytes> chain;
  for (unsigned i = 0; i < count; ++i)
    chain.emplace_back(certificates[i].data, certificates[i].data + certificates[i].size);
  auto checked = peer->check->check(chain, peer->server_name, now_unix_seconds());
  if (!checked) {
    peer->refusal = std::move(checked).error();
    return -1;
  }
  return 0;
}

Result<> present_identity(gnutls_certificate_credentials_t credentials, const crypto::ClientIdentity& identity) {
  const gnutls_datum_t certificate{const_cast<uint8_t*>(identity.certificate.data()),
                                   static_cast<unsigned>(identity.certificate.size())};
  const gnutls_datum_t key{const_cast<uint8_t*>(identity.private_key.data()),
                           static_cast<unsigned>(identity.private_key.size())};
  const int status =
      gnutls_certificate_set_x509_key_mem2(credentials, &certificate, &key, GNUTLS_X509_FMT_DER, nullptr, 0);
  if (status < 0) return fail(tls_error(status, "the client certificate and key do not go together"));
  return {};
}

Result<> offer_alpn(gnutls_session_t session, const std::vector<std::string>& ids) {
  std::vector<gnutls_datum_t> datums;
  for (const auto& id : ids) {
    datums.push_back(
        {reinterpret_cast<unsigned char*>(const_cast<char*>(id.data())), static_cast<unsigned>(id.size())});
  }
  const int status =
      gnutls_alpn_set_protocols(session, datums.data(), static_cast<unsigned>(datums.size()), GNUTLS_ALPN_MANDATORY);
  if (status < 0) return fail(tls_error(status, "offering the application protocols"));
  return {};
}

}  // namespace

Error tls_error(int code, std::string_view step) { return Error(gnutls_strerror(code)).context(std::string(step)); }

TlsSession::TlsSession(Session session, Credentials credentials, std::unique_ptr<Peer> peer)
    : credentials_(std::move(credentials)), peer_(std::move(peer)), session_(std::move(session)) {
  peer_->ref.get_conn = conn_of;
  gnutls_session_set_ptr(session_.get(), &peer_->ref);
}

TlsSession::TlsSession(TlsSession&&) noexcept = default;
TlsSession& TlsSession::operator=(TlsSession&&) noexcept = default;
TlsSession::~TlsSession() = default;

TlsSession TlsSession::adopt(Session session, Credentials credentials) {
  return TlsSession(std::move(session), std::move(credentials), std::make_unique<Peer>());
}

Result<TlsSession> TlsSession::client(const ClientConfig& config, std::string_view server_name) {
  gnutls_certificate_credentials_t raw_credentials = nullptr;
  if (const int status = gnutls_certificate_allocate_credentials(&raw_credentials); status < 0) {
    return fail(tls_error(status, "preparing the TLS credentials"));
  }
  Credentials credentials(raw_credentials);
  gnutls_certificate_set_verify_function(credentials.get(), check_server);
  if (config.identity) TRY(present_identity(credentials.get(), *config.identity));

  // Some servers ask for a certificate without naming an authority ours is from; send it anyway.
  gnutls_session_t raw_session = nullptr;
  const unsigned flags = GNUTLS_CLIENT | GNUTLS_NO_END_OF_EARLY_DATA | GNUTLS_FORCE_CLIENT_CERT;
  if (const int status = gnutls_init(&raw_session, flags); status < 0) {
    return fail(tls_error(status, "starting a TLS session"));
  }
  Session session(raw_session);
  if (const int status = gnutls_priority_set_direct(session.get(), kPriorities, nullptr); status < 0) {
    return fail(tls_error(status, "choosing the TLS ciphers"));
  }
  if (ngtcp2_crypto_gnutls_configure_client_session(session.get()) != 0) {
    return fail("the QUIC crypto helper refused the TLS session");
  }
  if (const int status = gnutls_credentials_set(session.get(), GNUTLS_CRD_CERTIFICATE, credentials.get()); status < 0) {
    return fail(tls_error(status, "setting the TLS credentials"));
  }
  TRY(offer_alpn(session.get(), config.alpn));
  if (!server_name.empty() && !is_ip_address(server_name)) {
    gnutls_server_name_set(session.get(), GNUTLS_NAME_DNS, server_name.data(), server_name.size());
  }
  auto peer = std::make_unique<Peer>();
  peer->check = config.server_check;
  peer->server_name = std::string(server_name);
  return TlsSession(std::move(session), std::move(credentials), std::move(peer));
}

void TlsSession::attach(ngtcp2_conn* conn) {
  peer_->conn = conn;
  peer_->ref.user_data = conn;
  ngtcp2_conn_set_tls_native_handle(conn, session_.get());
}

std::string TlsSession::selected_alpn() const {
  gnutls_datum_t selected{};
  if (gnutls_alpn_get_selected_protocol(session_.get(), &selected) != 0) return {};
  return std::string(reinterpret_cast<const char*>(selected.data), selected.size);
}

const std::optional<Error>& TlsSession::refusal() const { return peer_->refusal; }

}  // namespace tavrel::quic
