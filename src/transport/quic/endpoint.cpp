#include "transport/quic/endpoint.hpp"

#include "transport/quic/connection_core.hpp"
#include "transport/quic/endpoint_core.hpp"
#include "transport/quic/udp_socket.hpp"

namespace tavrel::quic {

Endpoint::Endpoint(std::shared_ptr<EndpointCore> core, std::shared_ptr<const ClientConfig> config)
    : core_(std::move(core)), use_(core_->use()), config_(std::move(config)) {}

Endpoint Endpoint::over(Executor executor, std::shared_ptr<DatagramSocket> socket, ClientConfig default_config) {
  auto core = std::make_shared<EndpointCore>(std::move(executor), std::move(socket));
  core->start();
  return Endpoint(std::move(core), std::make_shared<const ClientConfig>(std::move(default_config)));
}

Task<Result<Connection>> Endpoint::connect(const SocketAddress& peer, std::string_view server_name) {
  return connect_with(*config_, peer, server_name);
}

Task<Result<Connection>> Endpoint::connect_with(const ClientConfig& config, const SocketAddress& peer,
                                                std::string_view server_name) {
  const std::string context = std::format("connecting to {}", peer.unmapped());
  auto dialled = dial(config, peer, server_name);
  if (!dialled) co_return fail(std::move(dialled).error().context("could not start the handshake").context(context));
  auto connection = std::move(*dialled);
  CO_TRY(co_await connection.handshake(), context);
  co_return connection;
}

Result<Connection> Endpoint::dial(const SocketAddress& peer, std::string_view server_name) {
  return dial(*config_, peer, server_name);
}

// The handle exists before the handshake ends, so that a caller who gives up closes the connection.
Result<Connection> Endpoint::dial(const ClientConfig& config, const SocketAddress& peer, std::string_view server_name) {
  // A socket shared with STUN tells the two apart by the fixed bit, so no peer of it may grease that bit.
  std::optional<ClientConfig> ungreased;
  if (!config_->grease_quic_bit && config.grease_quic_bit) {
    ungreased = config;
    ungreased->grease_quic_bit = false;
  }
  auto core = TRY(ConnectionCore::dial(core_, ungreased ? *ungreased : config, peer.unmapped(), server_name));
  return Connection(core, nullptr);
}

SocketAddress Endpoint::local_address() const { return core_->local_address(); }

void Endpoint::close(uint64_t code, std::string_view reason) { core_->close_all(code, reason); }

Result<Endpoint> make_endpoint(Executor executor, ClientConfig config, const SocketAddress& bind,
                               const TransportTuning& settings) {
  auto socket = TRY(UdpSocket::open(executor, bind, false, settings));
  return Endpoint::over(std::move(executor), std::move(socket), std::move(config));
}

}  // namespace tavrel::quic
