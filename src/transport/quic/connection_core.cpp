#include "transport/quic/connection_core.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gnutls/crypto.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include "common/base/log.hpp"
#include "common/base/panic.hpp"
#include "transport/quic/socket_endpoint.hpp"

namespace tavrel::quic {
namespace {

constexpr size_t kIdLength = 16;
constexpr size_t kMaxUdpPayload = 1452;  // what Ethernet and common tunnels carry; discovery may find more

void random_bytes(uint8_t* into, size_t length) {
  if (gnutls_rnd(GNUTLS_RND_RANDOM, into, length) != 0) panic("the TLS library's random source failed");
}

ngtcp2_cid random_cid() {
  ngtcp2_cid cid{};
  cid.datalen = kIdLength;
  random_bytes(cid.data, kIdLength);
  return cid;
}

}  // namespace

ngtcp2_tstamp to_timestamp(Instant instant) {
  return static_cast<ngtcp2_tstamp>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(instant.time_since_epoch()).count());
}

Instant from_timestamp(ngtcp2_tstamp timestamp) {
  if (timestamp >= static_cast<ngtcp2_tstamp>(INT64_MAX)) return Instant::max();
  return Instant(std::chrono::duration_cast<Duration>(std::chrono::nanoseconds(timestamp)));
}

// The library's callbacks, each handing over to the core that is the connection's user data.
struct CoreCallbacks {
  static ConnectionCore& core(void* user_data) { return *static_cast<ConnectionCore*>(user_data); }

  static int recv_stream_data(ngtcp2_conn*, uint32_t flags, int64_t id, uint64_t, const uint8_t* data, size_t length,
                              void* user_data, void*) {
    auto& self = core(user_data);
    auto& state = self.streams_.try_emplace(id, StreamState{.id = id}).first->second;
    state.received.push({data, length});
    if (flags & NGTCP2_STREAM_DATA_FLAG_FIN) state.fin_received = true;
    self.wakes_.wake_all();
    return 0;
  }

  static int acked_stream_data_offset(ngtcp2_conn*, int64_t id, uint64_t offset, uint64_t length, void* user_data,
                                      void*) {
    auto& self = core(user_data);
    if (auto* state = self.stream(id)) {
      const uint64_t before = state->send.held_bytes();
      state->send.acknowledge(offset, length);
      self.unacked_bytes_ -= std::min(self.unacked_bytes_, before - state->send.held_bytes());
      self.wakes_.wake_all();
    }
    return 0;
  }

  static int stream_open(ngtcp2_conn* conn, int64_t id, void* user_data) {
    auto& self = core(user_data);
    auto& state = self.streams_.try_emplace(id, StreamState{.id = id}).first->second;
    if (!ngtcp2_conn_is_local_stream(conn, id)) {
      state.awaiting_accept = true;
      (ngtcp2_is_bidi_stream(id) ? self.incoming_bidi_ : self.incoming_uni_).push_back(id);
    }
    self.wakes_.wake_all();
    return 0;
  }

  static int stream_close(ngtcp2_conn*, uint32_t flags, int64_t id, uint64_t code, void* user_data, void*) {
    auto& self = core(user_data);
    if (auto* state = self.stream(id)) {
      state->closed = true;
      if (flags & NGTCP2_STREAM_CLOSE_FLAG_APP_ERROR_CODE_SET) state->close_code = code;
      // Closed with bytes of ours still unacknowledged: the peer stopped the stream, and they never will be.
      if (state->send.held_bytes() > 0) self.on_write_shut(*state);
    }
    self.forget_if_done(id);
    self.wakes_.wake_all();
    return 0;
  }

  static int stream_reset(ngtcp2_conn*, int64_t id, uint64_t, uint64_t code, void* user_data, void*) {
    auto& self = core(user_data);
    if (auto* state = self.stream(id)) state->reset_by_peer = code;
    self.wakes_.wake_all();
    return 0;
  }

  static int extend_max_streams(ngtcp2_conn*, uint64_t, void* user_data) {
    core(user_data).wakes_.wake_all();
    return 0;
  }

  static int extend_max_stream_data(ngtcp2_conn*, int64_t, uint64_t, void* user_data, void*) {
    core(user_data).wake();
    return 0;
  }

  static int recv_datagram(ngtcp2_conn*, uint32_t, const uint8_t* data, size_t length, void* user_data) {
    auto& self = core(user_data);
    const uint64_t bound = self.transport_->datagram_receive_buffer.value_or(0);
    // The newest matter most to media: make room by dropping the oldest.
    while (!self.datagrams_in_.empty() && self.datagrams_in_bytes_ + length > bound) {
      self.datagrams_in_bytes_ -= self.datagrams_in_.front().size();
      self.recycle(std::move(self.datagrams_in_.front()));
      self.datagrams_in_.pop_front();
      ++self.counts_.datagrams_dropped;
    }
    if (length > bound) {
      ++self.counts_.datagrams_dropped;
      return 0;
    }
    Bytes datagram;
    if (!self.spare_datagrams_.empty()) {
      datagram = std::move(self.spare_datagrams_.back());
      self.spare_datagrams_.pop_back();
    }
    datagram.assign(data, data + length);  // into storage that an earlier datagram left, once there is some
    self.datagrams_in_.push_back(std::move(datagram));
    self.datagrams_in_bytes_ += length;
    ++self.counts_.datagrams_received;
    self.wakes_.wake_all();
    return 0;
  }

  static int handshake_completed(ngtcp2_conn*, void* user_data) {
    auto& self = core(user_data);
    self.handshake_done_ = true;
    self.wakes_.wake_all();
    return 0;
  }

  static int recv_stateless_reset(ngtcp2_conn*, const ngtcp2_pkt_stateless_reset*, void* user_data) {
    core(user_data).stateless_reset_ = true;
    return 0;
  }

  static void rand(uint8_t* into, size_t length, const ngtcp2_rand_ctx*) { random_bytes(into, length); }

  static int get_new_connection_id(ngtcp2_conn*, ngtcp2_cid* cid, uint8_t* token, size_t length, void* user_data) {
    auto& self = core(user_data);
    cid->datalen = length;
    random_bytes(cid->data, length);
    random_bytes(token, NGTCP2_STATELESS_RESET_TOKENLEN);
    const auto key = CidKey::of(cid->data, cid->datalen);
    self.endpoint_->route(key, &self);
    self.routed_.push_back(key);
    return 0;
  }

  static int remove_connection_id(ngtcp2_conn*, const ngtcp2_cid* cid, void* user_data) {
    auto& self = core(user_data);
    const auto key = CidKey::of(cid->data, cid->datalen);
    self.endpoint_->unroute(key);
    std::erase(self.routed_, key);
    return 0;
  }
};

ngtcp2_callbacks ConnectionCore::callbacks(Side side) {
  ngtcp2_callbacks table{};
  if (side == Side::Client) {
    table.client_initial = ngtcp2_crypto_client_initial_cb;
    table.recv_retry = ngtcp2_crypto_recv_retry_cb;
  } else {
    table.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
  }
  table.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
  table.encrypt = ngtcp2_crypto_encrypt_cb;
  table.decrypt = ngtcp2_crypto_decrypt_cb;
  table.hp_mask = ngtcp2_crypto_hp_mask_cb;
  table.update_key = ngtcp2_crypto_update_key_cb;
  table.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
  table.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
  table.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
  table.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
  table.recv_stream_data = CoreCallbacks::recv_stream_data;
  table.acked_stream_data_offset = CoreCallbacks::acked_stream_data_offset;
  table.stream_open = CoreCallbacks::stream_open;
  table.stream_close = CoreCallbacks::stream_close;
  table.stream_reset = CoreCallbacks::stream_reset;
  table.extend_max_local_streams_bidi = CoreCallbacks::extend_max_streams;
  table.extend_max_local_streams_uni = CoreCallbacks::extend_max_streams;
  table.extend_max_stream_data = CoreCallbacks::extend_max_stream_data;
  table.recv_datagram = CoreCallbacks::recv_datagram;
  table.handshake_completed = CoreCallbacks::handshake_completed;
  table.recv_stateless_reset = CoreCallbacks::recv_stateless_reset;
  table.rand = CoreCallbacks::rand;
  table.get_new_connection_id = CoreCallbacks::get_new_connection_id;
  table.remove_connection_id = CoreCallbacks::remove_connection_id;
  return table;
}

ngtcp2_settings ConnectionCore::settings(const TransportSettings& transport, Instant now) {
  ngtcp2_settings settings;
  ngtcp2_settings_default(&settings);
  settings.initial_ts = to_timestamp(now);
  settings.max_tx_udp_payload_size = transport.fixed_mtu.value_or(kMaxUdpPayload);
  settings.no_pmtud = transport.fixed_mtu ? 1 : 0;
  settings.handshake_timeout = static_cast<ngtcp2_duration>(std::chrono::nanoseconds(transport.idle_timeout).count());
  // The library grows stream windows on its own up to these, from the ones we start with.
  settings.max_stream_window = transport.stream_receive_window;
  settings.max_window = 0;
  switch (transport.congestion->library()) {
    case CongestionFactory::Library::Bbr:
      settings.cc_algo = NGTCP2_CC_ALGO_BBR;
      break;
    case CongestionFactory::Library::Cubic:
      settings.cc_algo = NGTCP2_CC_ALGO_CUBIC;
      break;
    case CongestionFactory::Library::Reno:
      settings.cc_algo = NGTCP2_CC_ALGO_RENO;
      break;
  }
  return settings;
}

ngtcp2_transport_params ConnectionCore::parameters(const TransportSettings& transport, bool grease_quic_bit,
                                                   Side side) {
  ngtcp2_transport_params params;
  ngtcp2_transport_params_default(&params);
  params.initial_max_stream_data_bidi_local = transport.stream_receive_window;
  params.initial_max_stream_data_bidi_remote = transport.stream_receive_window;
  params.initial_max_stream_data_uni = transport.stream_receive_window;
  params.initial_max_data = kMaxVarint;  // only the per-stream windows hold the peer back
  // Every stream of a session is one that the viewer opens: a client lets its peer open none, so that no stream
  // that nothing here would ever read can hold up to a window's worth of the peer's bytes.
  const uint64_t peer_streams = side == Side::Server ? 256 : 0;
  params.initial_max_streams_bidi = peer_streams;
  params.initial_max_streams_uni = peer_streams;
  params.max_idle_timeout = static_cast<ngtcp2_duration>(std::chrono::nanoseconds(transport.idle_timeout).count());
  params.max_datagram_frame_size = transport.datagram_receive_buffer ? 65'535 : 0;
  params.grease_quic_bit = grease_quic_bit ? 1 : 0;
  params.active_connection_id_limit = 4;
  return params;
}

ConnectionCore::ConnectionCore(std::shared_ptr<EndpointCore> endpoint,
                               std::shared_ptr<const TransportSettings> transport, const SocketAddress& peer,
                               TlsSession tls)
    : endpoint_(std::move(endpoint)),
      endpoint_use_(endpoint_->use()),
      transport_(std::move(transport)),
      peer_(peer),
      local_path_(to_endpoint(endpoint_->local_address())),
      remote_path_(to_endpoint(peer)),
      tls_(std::move(tls)),
      wake_(Park::create(endpoint_->executor())),
      packet_(kMaxUdpPayload > 1500 ? kMaxUdpPayload : 1500) {
  carried_.reserve(16);
}

ConnectionCore::~ConnectionCore() {
  for (const auto& key : routed_) endpoint_->unroute(key);
  // The library gets its controller's own callbacks back before the connection goes.
  if (conn_) tavrel_cc_hook_free(hook_);
}

std::shared_ptr<ConnectionCore> ConnectionCore::create(std::shared_ptr<EndpointCore> endpoint,
                                                       std::shared_ptr<const TransportSettings> transport,
                                                       const SocketAddress& peer, TlsSession tls) {
  return std::make_shared<ConnectionCore>(std::move(endpoint), std::move(transport), peer, std::move(tls));
}

void ConnectionCore::start(Ngtcp2Conn conn, std::span<const ngtcp2_cid> ids) {
  conn_ = std::move(conn);
  tls_.attach(conn_.get());
  ngtcp2_conn_set_keep_alive_timeout(
      conn_.get(), static_cast<ngtcp2_duration>(std::chrono::nanoseconds(transport_->keep_alive).count()));
  install_congestion(Clock::now());
  for (const auto& id : ids) {
    const auto key = CidKey::of(id.data, id.datalen);
    endpoint_->route(key, this);
    routed_.push_back(key);
  }
  asio::co_spawn(endpoint_->executor(), drive(), asio::detached);
}

Result<std::shared_ptr<ConnectionCore>> ConnectionCore::dial(std::shared_ptr<EndpointCore> endpoint,
                                                             const ClientConfig& config, const SocketAddress& peer,
                                                             std::string_view server_name) {
  ensure(config.server_check && config.transport, "a client configuration without a server check or settings");
  auto tls = TRY(TlsSession::client(config, server_name), "preparing TLS");
  auto core = create(std::move(endpoint), config.transport, peer, std::move(tls));
  const ngtcp2_cid destination = random_cid();
  const ngtcp2_cid source = random_cid();
  const ngtcp2_path path{.local = {.addr = reinterpret_cast<ngtcp2_sockaddr*>(core->local_path_.data()),
                                   .addrlen = static_cast<ngtcp2_socklen>(core->local_path_.size())},
                         .remote = {.addr = reinterpret_cast<ngtcp2_sockaddr*>(core->remote_path_.data()),
                                    .addrlen = static_cast<ngtcp2_socklen>(core->remote_path_.size())}};
  const auto table = callbacks(Side::Client);
  const auto chosen = settings(*config.transport, Clock::now());
  const auto params = parameters(*config.transport, config.grease_quic_bit, Side::Client);
  ngtcp2_conn* conn = nullptr;
  const int status = ngtcp2_conn_client_new(&conn, &destination, &source, &path, NGTCP2_PROTO_VER_V1, &table, &chosen,
                                            &params, nullptr, core.get());
  if (status != 0) return fail("the QUIC library refused the connection: {}", ngtcp2_strerror(status));
  core->start(Ngtcp2Conn(conn), std::span(&source, 1));
  return core;
}

CidKey CidKey::of(const uint8_t* data, size_t length) {
  CidKey key;
  key.length = static_cast<uint8_t>(std::min(length, key.bytes.size()));
  std::copy_n(data, key.length, key.bytes.begin());
  return key;
}

size_t CidHash::operator()(const CidKey& key) const {
  // Ids are random: their first bytes hash well enough.
  size_t hash = key.length;
  for (size_t i = 0; i < key.length; ++i) hash = hash * 131 + key.bytes[i];
  return hash;
}

}  // namespace tavrel::quic
