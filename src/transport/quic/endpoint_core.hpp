#pragma once

#include <ngtcp2/ngtcp2.h>

#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "transport/async/task.hpp"
#include "transport/quic/datagram_socket.hpp"

namespace tavrel::quic {

class ConnectionCore;

// A connection id as a key that costs no allocation to build, for looking up every packet.
struct CidKey {
  std::array<uint8_t, NGTCP2_MAX_CIDLEN> bytes{};
  uint8_t length = 0;

  static CidKey of(const uint8_t* data, size_t length);
  friend bool operator==(const CidKey&, const CidKey&) = default;
};

struct CidHash {
  size_t operator()(const CidKey& key) const;
};

// The socket under an endpoint and the routing of its packets, by destination connection id, to the connections
// on it. Lives while the endpoint handle or any connection on it does; on their executor only.
class EndpointCore : public std::enable_shared_from_this<EndpointCore> {
 public:
  EndpointCore(Executor executor, std::shared_ptr<DatagramSocket> socket);
  ~EndpointCore();

  Executor executor() const { return executor_; }
  DatagramSocket& socket() { return *socket_; }
  SocketAddress local_address() const { return socket_->local_address(); }

  void route(const CidKey& cid, ConnectionCore* connection);
  void unroute(const CidKey& cid);

  // What receives the packets of no known connection: nothing in a client; an accepting endpoint in the tests.
  using Acceptor = std::function<void(ByteView packet, const SocketAddress& from)>;
  void set_acceptor(Acceptor acceptor) { acceptor_ = std::move(acceptor); }

  void start();
  // Closes the socket, which ends the receive loop.
  void shut();

  // What keeps the socket open: the endpoint's handles and its connections each hold one.
  std::shared_ptr<void> use();

  // Closes every connection on this endpoint.
  void close_all(uint64_t code, std::string_view reason);

 private:
  Task<void> receive_loop();
  void dispatch(ByteView packet, const DatagramSocket::Received& received);

  Executor executor_;
  std::shared_ptr<DatagramSocket> socket_;
  std::unordered_map<CidKey, ConnectionCore*, CidHash> routes_;
  Acceptor acceptor_;
  std::vector<uint8_t> receive_buffer_;
  bool shut_ = false;
  std::weak_ptr<void> use_;
};

}  // namespace tavrel::quic
