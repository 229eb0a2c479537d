#pragma once

#include <memory>
#include <string_view>

#include "common/base/error.hpp"
#include "transport/async/task.hpp"
#include "transport/quic/client_config.hpp"
#include "transport/quic/connection.hpp"
#include "transport/quic/datagram_socket.hpp"
#include "transport/quic/transport_tuning.hpp"

namespace tavrel::quic {

class EndpointCore;

// One socket and the connections dialled from it; it only dials. Copies share it; the socket closes when the last
// copy and the last connection on it are gone. On its executor only.
class Endpoint {
 public:
  // Over any datagram socket: UDP, the probe socket, a relay tunnel. Starts receiving at once. The socket may have
  // other holders (the probe socket's senders of raw datagrams), but only the endpoint receives from it. When the
  // default configuration withholds QUIC-bit greasing, every connection dialled from the endpoint does.
  static Endpoint over(Executor executor, std::shared_ptr<DatagramSocket> socket, ClientConfig default_config);

  // Dials with the default configuration, and returns once the handshake is done. `server_name` is what the
  // server's certificate must be for (a DNS name or an IP address).
  Task<Result<Connection>> connect(const SocketAddress& peer, std::string_view server_name);
  Task<Result<Connection>> connect_with(const ClientConfig& config, const SocketAddress& peer,
                                        std::string_view server_name);
  // The same in two steps: the connection, whose first packets are on their way, then its handshake().
  Result<Connection> dial(const SocketAddress& peer, std::string_view server_name);
  Result<Connection> dial(const ClientConfig& config, const SocketAddress& peer, std::string_view server_name);

  SocketAddress local_address() const;
  const ClientConfig& default_config() const { return *config_; }
  // Closes every connection on it with the code and reason.
  void close(uint64_t code, std::string_view reason);

  std::shared_ptr<EndpointCore> core() const { return core_; }

 private:
  Endpoint(std::shared_ptr<EndpointCore> core, std::shared_ptr<const ClientConfig> config);

  std::shared_ptr<EndpointCore> core_;
  std::shared_ptr<void> use_;
  std::shared_ptr<const ClientConfig> config_;
};

// A UDP endpoint bound to `bind` (port 0: the system picks), tuned from the settings.
Result<Endpoint> make_endpoint(Executor executor, ClientConfig config, const SocketAddress& bind,
                               const TransportTuning& settings);

}  // namespace tavrel::quic
