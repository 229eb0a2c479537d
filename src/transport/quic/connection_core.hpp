#pragma once

#include <asio/ip/udp.hpp>
#include <ngtcp2/ngtcp2.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "common/base/scope.hpp"
#include "transport/async/wake_list.hpp"
#include "transport/quic/burst_policy.hpp"
#include "transport/quic/client_config.hpp"
#include "transport/quic/congestion.hpp"
#include "transport/quic/congestion_hook.h"
#include "transport/quic/connection.hpp"
#include "transport/quic/endpoint_core.hpp"
#include "transport/quic/send_run.hpp"
#include "transport/quic/stream_buffers.hpp"
#include "transport/quic/tls_session.hpp"

namespace tavrel::quic {

using Ngtcp2Conn = Owned<ngtcp2_conn, ngtcp2_conn_del>;

struct StreamState {
  int64_t id;
  int priority = 0;
  std::function<bool()> waiting_upstream;  // what its writer has yet to write, if it says
  SendBuffer send;
  bool fin_wanted = false;
  bool fin_sent = false;
  bool reset_sent = false;
  // The peer asked us to stop writing (its STOP_SENDING, which the library answers by resetting the stream): the
  // library says so only by refusing the stream's next bytes, or by closing it with ours unacknowledged.
  bool stopped_by_peer = false;
  std::optional<uint64_t> close_code;  // the application's code that the library closed the stream with, if any
  ReceiveBuffer received;
  bool fin_received = false;
  std::optional<uint64_t> reset_by_peer;
  bool closed = false;           // the library is done with it
  bool awaiting_accept = false;  // the peer's, with what came on it, until it is accepted
  bool send_handle = false;
  bool recv_handle = false;
  Departure departed;
};

// One connection's state and its driver: the library's connection, its TLS session, its streams and datagram
// queues. Every call is on the endpoint's executor. The driver task holds it until the connection ends; handles
// hold it for as long as they live.
class ConnectionCore : public std::enable_shared_from_this<ConnectionCore> {
 public:
  enum class Side { Client, Server };

  // Dials: makes the connection, routes its ids on the endpoint, and starts its driver.
  static Result<std::shared_ptr<ConnectionCore>> dial(std::shared_ptr<EndpointCore> endpoint,
                                                      const ClientConfig& config, const SocketAddress& peer,
                                                      std::string_view server_name);

  // The pieces for making a connection of either side.
  static ngtcp2_callbacks callbacks(Side side);
  static ngtcp2_settings settings(const TransportSettings& transport, Instant now);
  static ngtcp2_transport_params parameters(const TransportSettings& transport, bool grease_quic_bit, Side side);

  // For a connection made elsewhere, such as by an accepting endpoint in the tests: make the core, make the
  // library's connection with the core as its user data, then start it with the ids to route.
  static std::shared_ptr<ConnectionCore> create(std::shared_ptr<EndpointCore> endpoint,
                                                std::shared_ptr<const TransportSettings> transport,
                                                const SocketAddress& peer, TlsSession tls);
  void start(Ngtcp2Conn conn, std::span<const ngtcp2_cid> ids);

  ConnectionCore(std::shared_ptr<EndpointCore> endpoint, std::shared_ptr<const TransportSettings> transport,
                 const SocketAddress& peer, TlsSession tls);
  ~ConnectionCore();

  // The endpoint's receive path: one packet, which a receive call of its own brought or the system joined behind
  // another. Allocates nothing.
  void on_packet(ByteView packet, bool own_receive);
  void wake() { wake_->wake(); }

  Task<Result<>> handshake();

  Task<Result<int64_t>> open_stream(bool bidirectional);
  Task<Result<int64_t>> accept_stream(bool bidirectional);
  Task<Result<>> write(int64_t id, ByteView bytes);
  Result<> finish(int64_t id);
  void reset(int64_t id, uint64_t code);
  void set_priority(int64_t id, int priority);
  void set_waiting_upstream(int64_t id, std::function<bool()> waiting);
  Task<Result<>> flushed(int64_t id);
  SendProgress send_progress(int64_t id);
  Task<Result<size_t>> read(int64_t id, std::span<uint8_t> into);
  void stop(int64_t id, uint64_t code);
  void drop_half(int64_t id, bool send_half);
  void claim(int64_t id, bool send_half, bool recv_half);

  Result<> send_datagram(ByteView datagram);
  std::optional<Bytes> try_receive_datagram();
  bool try_receive_datagram(Bytes& into);
  bool datagram_ready() const { return !datagrams_in_.empty() || lost_.has_value(); }
  size_t max_datagram_size() const;

  void close(uint64_t code, std::string_view reason);
  const std::optional<Error>& lost() const { return lost_; }
  WakeList& wakes() { return wakes_; }

  LinkStats stats() const;
  SocketAddress remote_address() const { return peer_; }
  std::string alpn() const { return tls_.selected_alpn(); }

 private:
  friend struct CoreCallbacks;

  Task<void> drive();
  Result<size_t> write_packet(std::span<uint8_t> packet, ngtcp2_tstamp now);
  Result<size_t> write_datagram(std::span<uint8_t> packet, ngtcp2_tstamp now, bool& wrote_more);
  Result<size_t> write_stream(std::span<uint8_t> packet, ngtcp2_tstamp now, bool& wrote_more);
  // How a burst ended: the library had no more to send or the count was reached, it gave way to a more urgent
  // stream's writer, it sent nothing to give that writer its turn first, or the socket took no more.
  enum class Flushed { Done, Yield, GaveWay, SocketFull };
  Result<Flushed> flush();
  void add_to_run(size_t length);
  Result<bool> send_run();
  void handle_expiry();
  void fail_with(int library_error);
  void end(Error why);
  void send_close(const ngtcp2_ccerr& error);
  Error peer_closed() const;
  StreamState* next_stream();
  uint64_t congestion_room() const;        // what the congestion window has left
  uint64_t bulk_reserve() const;           // what of it the streams below the default priority leave to the others
  void on_write_shut(StreamState& state);  // the peer stopped a stream we write: its bytes will never be acknowledged
  bool urgent_writer_waiting(int64_t id) const;
  StreamState* stream(int64_t id);
  Result<StreamState*> usable_stream(int64_t id);
  void forget_if_done(int64_t id);
  void install_congestion(Instant now);
  void grant_credit(int64_t id, size_t bytes);

  std::shared_ptr<EndpointCore> endpoint_;
  std::shared_ptr<void> endpoint_use_;
  std::shared_ptr<const TransportSettings> transport_;
  SocketAddress peer_;
  asio::ip::udp::endpoint local_path_;
  asio::ip::udp::endpoint remote_path_;
  TlsSession tls_;
  Ngtcp2Conn conn_;
  std::unique_ptr<Controller> controller_;
  tavrel_cc_hook* hook_ = nullptr;
  std::shared_ptr<Park> wake_;
  WakeList wakes_;  // every task waiting on this connection: streams, datagrams, handshake, close

  std::vector<CidKey> routed_;
  std::map<int64_t, StreamState> streams_;
  std::deque<int64_t> incoming_bidi_;
  std::deque<int64_t> incoming_uni_;
  std::vector<int64_t> blocked_;  // this flush, by flow control
  int64_t last_served_ = -1;
  BurstPolicy burst_;
  uint64_t unacked_bytes_ = 0;  // held in send buffers, against the send window

  std::deque<Bytes> datagrams_out_;
  uint64_t datagrams_out_bytes_ = 0;
  void recycle(Bytes storage);

  std::deque<Bytes> datagrams_in_;
  std::vector<Bytes> spare_datagrams_;  // storage for the next ones, so that receiving allocates nothing
  uint64_t datagrams_in_bytes_ = 0;

  std::vector<uint8_t> packet_;  // the packet being written; reused
  // The packets written and not yet sent, which leave in one call where the socket cuts sends into datagrams.
  SendRun run_;
  // The streams whose new bytes the packets carry, and how far; stamped once the socket has taken their packet,
  // which is the run's `packet`th, or the one being written while that is kInPacket. Its room is kept.
  static constexpr size_t kInPacket = SIZE_MAX;
  struct CarriedStream {
    int64_t id;
    uint64_t sent_to;
    size_t packet = kInPacket;
  };
  std::vector<CarriedStream> carried_;
  size_t pending_packet_ = 0;  // a packet written that the run could not take before the socket had room
  bool handshake_done_ = false;
  bool stateless_reset_ = false;
  std::optional<Error> lost_;
  bool finished_ = false;
  LinkStats counts_;
};

ngtcp2_tstamp to_timestamp(Instant instant);
Instant from_timestamp(ngtcp2_tstamp timestamp);

}  // namespace tavrel::quic
