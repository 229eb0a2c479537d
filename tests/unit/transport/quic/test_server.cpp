#include "unit/transport/quic/test_server.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <stdexcept>

#include "transport/quic/connection_core.hpp"
#include "transport/quic/endpoint_core.hpp"
#include "transport/quic/socket_endpoint.hpp"
#include "transport/quic/udp_socket.hpp"
#include "unit/transport/quic/settings_lookup.hpp"

namespace tavrel::test {

using namespace quic;

struct TestServer::State {
  crypto::ClientIdentity certificate;
  std::vector<std::string> alpn;
  std::shared_ptr<const TransportSettings> transport;
  std::shared_ptr<EndpointCore> endpoint;
  std::shared_ptr<void> use;
  std::optional<Sender<Connection>> accepted;
  Receiver<Connection> incoming;
  std::map<SocketAddress, gnutls_session_t> by_peer;

  explicit State(std::pair<Sender<Connection>, Receiver<Connection>> channel)
      : accepted(std::move(channel.first)), incoming(std::move(channel.second)) {}

  TlsSession server_session() const {
    gnutls_certificate_credentials_t raw_credentials = nullptr;
    gnutls_certificate_allocate_credentials(&raw_credentials);
    TlsSession::Credentials credentials(raw_credentials);
    const gnutls_datum_t cert{const_cast<uint8_t*>(certificate.certificate.data()),
                              static_cast<unsigned>(certificate.certificate.size())};
    const gnutls_datum_t key{const_cast<uint8_t*>(certificate.private_key.data()),
                             static_cast<unsigned>(certificate.private_key.size())};
    if (gnutls_certificate_set_x509_key_mem2(credentials.get(), &cert, &key, GNUTLS_X509_FMT_DER, nullptr, 0) < 0) {
      throw std::runtime_error("the test server's certificate");
    }
    gnutls_session_t raw_session = nullptr;
    gnutls_init(&raw_session, GNUTLS_SERVER | GNUTLS_NO_END_OF_EARLY_DATA);
    TlsSession::Session session(raw_session);
    gnutls_priority_set_direct(session.get(), "%DISABLE_TLS13_COMPAT_MODE:NORMAL:-VERS-ALL:+VERS-TLS1.3", nullptr);
    ngtcp2_crypto_gnutls_configure_server_session(session.get());
    gnutls_credentials_set(session.get(), GNUTLS_CRD_CERTIFICATE, credentials.get());
    gnutls_certificate_server_set_request(session.get(), GNUTLS_CERT_REQUEST);
    std::vector<gnutls_datum_t> ids;
    for (const auto& id : alpn) {
      ids.push_back({reinterpret_cast<unsigned char*>(const_cast<char*>(id.data())), static_cast<unsigned>(id.size())});
    }
    gnutls_alpn_set_protocols(session.get(), ids.data(), static_cast<unsigned>(ids.size()), GNUTLS_ALPN_MANDATORY);
    return TlsSession::adopt(std::move(session), std::move(credentials));
  }

  void on_unrouted(ByteView packet, const SocketAddress& from) {
    ngtcp2_pkt_hd header{};
    if (ngtcp2_accept(&header, packet.data(), packet.size()) != 0) return;
    auto tls = server_session();
    const gnutls_session_t native = tls.native();
    auto core = ConnectionCore::create(endpoint, transport, from, std::move(tls));

    ngtcp2_cid own{};
    own.datalen = 16;
    gnutls_rnd(GNUTLS_RND_NONCE, own.data, own.datalen);
    auto local = to_endpoint(endpoint->local_address());
    auto remote = to_endpoint(from);
    const ngtcp2_path path{
        .local = {reinterpret_cast<ngtcp2_sockaddr*>(local.data()), static_cast<ngtcp2_socklen>(local.size())},
        .remote = {reinterpret_cast<ngtcp2_sockaddr*>(remote.data()), static_cast<ngtcp2_socklen>(remote.size())}};
    const auto table = ConnectionCore::callbacks(ConnectionCore::Side::Server);
    auto settings = ConnectionCore::settings(*transport, Clock::now());
    settings.token = header.token;
    settings.tokenlen = header.tokenlen;
    auto params = ConnectionCore::parameters(*transport, true, ConnectionCore::Side::Server);
    params.original_dcid = header.dcid;
    params.original_dcid_present = 1;
    ngtcp2_conn* conn = nullptr;
    if (ngtcp2_conn_server_new(&conn, &header.scid, &own, &path, header.version, &table, &settings, &params, nullptr,
                               core.get()) != 0) {
      return;
    }
    const ngtcp2_cid ids[] = {header.dcid, own};
    core->start(Ngtcp2Conn(conn), ids);
    by_peer[from] = native;
    core->on_packet(packet, true);
    // Handed out once the handshake is done, when the client's certificate is known.
    asio::co_spawn(endpoint->executor(), hand_out(core), asio::detached);
  }

  Task<void> hand_out(std::shared_ptr<ConnectionCore> core) {
    Connection connection(core, nullptr);
    if (!co_await core->handshake()) co_return;
    if (accepted) (void)accepted->try_send(std::move(connection));
  }
};

TestServer::TestServer(Executor executor, crypto::ClientIdentity certificate, std::vector<std::string> alpn,
                       std::shared_ptr<const TransportSettings> transport)
    : state_(std::make_shared<State>(make_channel<Connection>(kUnbounded))) {
  state_->certificate = std::move(certificate);
  state_->alpn = std::move(alpn);
  state_->transport = std::move(transport);
  auto socket = UdpSocket::open(executor, SocketAddress::v4({127, 0, 0, 1}, 0), false, settings_of({}));
  if (!socket) throw std::runtime_error(socket.error().chain());
  state_->endpoint = std::make_shared<EndpointCore>(executor, std::move(*socket));
  state_->use = state_->endpoint->use();
  state_->endpoint->set_acceptor(
      [state = state_.get()](ByteView packet, const SocketAddress& from) { state->on_unrouted(packet, from); });
  state_->endpoint->start();
}

TestServer::~TestServer() {
  state_->endpoint->set_acceptor(nullptr);
  state_->accepted.reset();
}

SocketAddress TestServer::address() const { return state_->endpoint->local_address(); }

Task<std::optional<Connection>> TestServer::accept() { return state_->incoming.receive(); }

Bytes TestServer::client_certificate(const Connection& connection) const {
  const auto found = state_->by_peer.find(connection.remote_address());
  if (found == state_->by_peer.end()) return {};
  unsigned count = 0;
  const gnutls_datum_t* certificates = gnutls_certificate_get_peers(found->second, &count);
  if (!certificates || count == 0) return {};
  return Bytes(certificates[0].data, certificates[0].data + certificates[0].size);
}

std::shared_ptr<const TransportSettings> test_transport(std::string_view controller, Duration idle) {
  auto transport = transport_config(settings_of({{"TAVREL_CC", std::string(controller)}}));
  transport.idle_timeout = idle;
  return std::make_shared<const TransportSettings>(std::move(transport));
}

}  // namespace tavrel::test
