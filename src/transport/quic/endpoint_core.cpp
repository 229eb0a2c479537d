#include "transport/quic/endpoint_core.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <set>

#include "common/base/log.hpp"
#include "transport/async/wake_list.hpp"
#include "transport/quic/connection_core.hpp"

namespace tavrel::quic {
namespace {

constexpr log::Target kLog{"vesk_quic"};
constexpr size_t kBatch = 64;  // datagrams taken per wake before the connections get to answer
constexpr size_t kLargestDatagram = 65'536;

}  // namespace

EndpointCore::EndpointCore(Executor executor, std::shared_ptr<DatagramSocket> socket)
    : executor_(std::move(executor)), socket_(std::move(socket)), receive_buffer_(kLargestDatagram) {}

EndpointCore::~EndpointCore() = default;

void EndpointCore::route(const CidKey& cid, ConnectionCore* connection) { routes_[cid] = connection; }
void EndpointCore::unroute(const CidKey& cid) { routes_.erase(cid); }

void EndpointCore::start() { asio::co_spawn(executor_, receive_loop(), asio::detached); }

void EndpointCore::shut() {
  if (shut_) return;
  shut_ = true;
  socket_->close();
}

std::shared_ptr<void> EndpointCore::use() {
  if (auto held = use_.lock()) return held;
  // The token's end closes the socket; the receive loop, which holds this core, then ends too.
  std::shared_ptr<void> token(static_cast<void*>(this), [weak = weak_from_this()](void*) {
    if (auto core = weak.lock()) core->shut();
  });
  use_ = token;
  return token;
}

void EndpointCore::close_all(uint64_t code, std::string_view reason) {
  std::set<ConnectionCore*> connections;
  for (const auto& [cid, connection] : routes_) connections.insert(connection);
  for (auto* connection : connections) connection->close(code, reason);
}

// Drains the socket in batches: every datagram waiting is read into the one buffer and handed to its connection
// at once, which allocates nothing; the connections' drivers, and whoever waits for what the packets brought, answer
// once the batch is done, resumed by one closure posted as it ends rather than each through the runtime's queue.
Task<void> EndpointCore::receive_loop() {
  const auto self = shared_from_this();
  while (!shut_) {
    if (auto readable = co_await socket_->wait_readable(); !readable) {
      if (!shut_) kLog.warn("udp: the endpoint's socket failed", {{"error", readable.error()}});
      break;
    }
    const HeldWakes held(executor_);
    for (size_t count = 0; count < kBatch && !shut_; ++count) {
      auto received = socket_->try_receive(receive_buffer_);
      if (!received) {
        kLog.warn("udp: receiving failed", {{"error", received.error()}});
        break;
      }
      if (!*received) break;
      dispatch(ByteView(receive_buffer_).first((*received)->size), **received);
    }
  }
}

void EndpointCore::dispatch(ByteView packet, const DatagramSocket::Received& received) {
  ngtcp2_version_cid ids{};
  if (ngtcp2_pkt_decode_version_cid(&ids, packet.data(), packet.size(), 16) != 0) return;
  const auto found = routes_.find(CidKey::of(ids.dcid, ids.dcidlen));
  if (found == routes_.end()) {
    if (acceptor_) acceptor_(packet, received.from);
    return;
  }
  found->second->on_packet(packet, received.own_receive);
}

}  // namespace tavrel::quic
