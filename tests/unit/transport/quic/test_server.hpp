#pragma once

#include <map>
#include <memory>
#include <vector>

#include "common/crypto/client_identity.hpp"
#include "transport/async/channel.hpp"
#include "transport/quic/connection.hpp"
#include "transport/quic/endpoint.hpp"
#include "transport/quic/transport_settings.hpp"

namespace tavrel::test {

// A QUIC server on a loopback port, for the tests: it accepts every connection that offers one of its ALPN ids,
// asks for a client certificate and keeps what it was given. On the runtime it was made on.
class TestServer {
 public:
  TestServer(Executor executor, crypto::ClientIdentity certificate, std::vector<std::string> alpn,
             std::shared_ptr<const quic::TransportSettings> transport);
  ~TestServer();

  quic::SocketAddress address() const;
  Task<std::optional<quic::Connection>> accept();
  // The client certificate of an accepted connection, DER; empty when none came.
  Bytes client_certificate(const quic::Connection& connection) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Settings for tests: the defaults, with a congestion controller and idle time-out of one's choice.
std::shared_ptr<const quic::TransportSettings> test_transport(std::string_view controller = "bbr", Duration idle = 5s);

}  // namespace tavrel::test
