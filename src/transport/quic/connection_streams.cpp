#include <asio/this_coro.hpp>

#include <algorithm>
#include <limits>

#include "transport/quic/connection_core.hpp"

// Streams and datagrams, as the handles use them.
namespace tavrel::quic {
namespace {

Error stream_gone(int64_t id) { return Error(std::format("stream {} is closed", id)); }

Error stream_stopped(const StreamState& state) {
  const uint64_t code = state.close_code.value_or(0);
  return Error(StreamStopped{code}, state.close_code
                                        ? std::format("the peer stopped stream {} with code {}", state.id, code)
                                        : std::format("the peer stopped stream {}", state.id));
}

constexpr uint64_t kUrgentShare = 16;  // of the send window, kept from the bulk streams
// Of the congestion window, kept from the bulk streams: two full packets, or an eighth of a window too small for that.
constexpr uint64_t kUrgentPackets = 2;
constexpr uint64_t kUrgentWindowShare = 8;

}  // namespace

StreamState* ConnectionCore::stream(int64_t id) {
  const auto found = streams_.find(id);
  return found == streams_.end() ? nullptr : &found->second;
}

Result<StreamState*> ConnectionCore::usable_stream(int64_t id) {
  if (lost_) return fail(*lost_);
  auto* state = stream(id);
  if (!state) return fail(stream_gone(id));
  return state;
}

// The highest priority first; among equals, the one after the last served, so that they take turns. Streams below the
// default priority leave the last of the congestion window to the others: an upload keeps the window full, and a key
// press would otherwise wait for the acknowledgement that frees the next packet's worth.
StreamState* ConnectionCore::next_stream() {
  const bool bulk_held = congestion_room() < bulk_reserve();
  StreamState* best = nullptr;
  bool best_after = false;
  for (auto& [id, state] : streams_) {
    const bool wants = !state.reset_sent && (state.send.unsent_bytes() > 0 || (state.fin_wanted && !state.fin_sent));
    if (!wants || (bulk_held && state.priority < 0) || std::ranges::find(blocked_, id) != blocked_.end()) continue;
    const bool after = id > last_served_;
    if (!best || state.priority > best->priority || (state.priority == best->priority && after && !best_after)) {
      best = &state;
      best_after = after;
    }
  }
  return best;
}

// What the stream still held is let go, so that the bytes that will never be acknowledged do not keep the other
// streams out of the send window; its writer hears of the stop at its next write or wait.
void ConnectionCore::on_write_shut(StreamState& state) {
  if (state.reset_sent || state.stopped_by_peer) return;
  state.stopped_by_peer = true;
  unacked_bytes_ -= std::min(unacked_bytes_, state.send.held_bytes());
  state.send = SendBuffer{};
  wakes_.wake_all();
}

uint64_t ConnectionCore::congestion_room() const { return ngtcp2_conn_get_cwnd_left(conn_.get()); }

uint64_t ConnectionCore::bulk_reserve() const {
  ngtcp2_conn_info info{};
  ngtcp2_conn_get_conn_info(conn_.get(), &info);
  const uint64_t packet = ngtcp2_conn_get_path_max_tx_udp_payload_size(conn_.get());
  return std::min(kUrgentPackets * packet, info.cwnd / kUrgentWindowShare);
}

// Whether the writer of a stream that outranks the given one (any stream, once that one is gone) has something
// waiting for it upstream that it has not yet written.
bool ConnectionCore::urgent_writer_waiting(int64_t id) const {
  const auto served = streams_.find(id);
  const int priority = served == streams_.end() ? std::numeric_limits<int>::min() : served->second.priority;
  return std::ranges::any_of(streams_, [priority](const auto& entry) {
    const StreamState& state = entry.second;
    return state.send_handle && !state.fin_wanted && !state.reset_sent && state.priority > priority &&
           state.waiting_upstream && state.waiting_upstream();
  });
}

void ConnectionCore::claim(int64_t id, bool send_half, bool recv_half) {
  auto& state = streams_.try_emplace(id, StreamState{.id = id}).first->second;
  state.send_handle = send_half;
  state.recv_handle = recv_half;
  state.awaiting_accept = false;
}

void ConnectionCore::forget_if_done(int64_t id) {
  const auto* state = stream(id);
  if (state && state->closed && !state->send_handle && !state->recv_handle && !state->awaiting_accept) {
    streams_.erase(id);
  }
}

Task<Result<int64_t>> ConnectionCore::open_stream(bool bidirectional) {
  const auto self = shared_from_this();  // the wait below refers into this object
  auto park = Park::create(co_await asio::this_coro::executor);
  const ParkedOn parked(wakes_, park);
  for (;;) {
    if (lost_) co_return fail(*lost_);
    int64_t id = -1;
    const int status = bidirectional ? ngtcp2_conn_open_bidi_stream(conn_.get(), &id, nullptr)
                                     : ngtcp2_conn_open_uni_stream(conn_.get(), &id, nullptr);
    if (status == 0) {
      claim(id, true, bidirectional);
      co_return id;
    }
    if (status != NGTCP2_ERR_STREAM_ID_BLOCKED) co_return fail("opening a stream: {}", ngtcp2_strerror(status));
    co_await park->wait();  // until the peer allows more streams
  }
}

Task<Result<int64_t>> ConnectionCore::accept_stream(bool bidirectional) {
  const auto self = shared_from_this();  // the wait below refers into this object
  auto park = Park::create(co_await asio::this_coro::executor);
  const ParkedOn parked(wakes_, park);
  auto& queue = bidirectional ? incoming_bidi_ : incoming_uni_;
  for (;;) {
    if (!queue.empty()) {
      const int64_t id = queue.front();
      queue.pop_front();
      claim(id, bidirectional, true);
      co_return id;
    }
    if (lost_) co_return fail(*lost_);
    co_await park->wait();
  }
}

Task<Result<>> ConnectionCore::write(int64_t id, ByteView bytes) {
  const auto self = shared_from_this();  // the wait below refers into this object
  auto park = Park::create(co_await asio::this_coro::executor);
  const ParkedOn parked(wakes_, park);
  while (!bytes.empty()) {
    CO_TRY_ASSIGN(auto* state, usable_stream(id));
    if (state->stopped_by_peer) co_return fail(stream_stopped(*state));
    if (state->fin_wanted || state->reset_sent) co_return fail("stream {} was already finished", id);
    // The send window bounds what all streams hold unacknowledged; a write takes what fits and waits for the rest.
    // Streams below the default priority (files, clipboard) stop short of its last sixteenth: a bulk stream keeps
    // the window full for as long as it has bytes, and a key press would otherwise wait behind its acknowledgements.
    const uint64_t window = state->priority < 0 ? transport_->send_window - transport_->send_window / kUrgentShare
                                                : transport_->send_window;
    const uint64_t room = window > unacked_bytes_ ? window - unacked_bytes_ : 0;
    if (room == 0) {
      co_await park->wait();
      continue;
    }
    const auto piece = bytes.first(std::min<uint64_t>(room, bytes.size()));
    state->send.push(piece);
    unacked_bytes_ += piece.size();
    bytes = bytes.subspan(piece.size());
    wake();
  }
  co_return Result<>{};
}

Result<> ConnectionCore::finish(int64_t id) {
  auto* state = TRY(usable_stream(id));
  if (state->reset_sent) return fail("stream {} was reset", id);
  state->fin_wanted = true;
  wake();
  return {};
}

void ConnectionCore::reset(int64_t id, uint64_t code) {
  auto* state = stream(id);
  if (lost_ || !state || state->reset_sent || state->fin_sent) return;
  state->reset_sent = true;
  unacked_bytes_ -= std::min(unacked_bytes_, state->send.held_bytes());
  state->send = SendBuffer{};
  ngtcp2_conn_shutdown_stream_write(conn_.get(), 0, id, code);
  wake();
}

void ConnectionCore::set_priority(int64_t id, int priority) {
  if (auto* state = stream(id)) state->priority = priority;
}

void ConnectionCore::set_waiting_upstream(int64_t id, std::function<bool()> waiting) {
  if (auto* state = stream(id)) state->waiting_upstream = std::move(waiting);
}

SendProgress ConnectionCore::send_progress(int64_t id) {
  const auto* state = stream(id);
  if (!state) return {};
  return {.written = state->send.written(), .acknowledged = state->send.acknowledged(), .departed = state->departed};
}

Task<Result<>> ConnectionCore::flushed(int64_t id) {
  const auto self = shared_from_this();  // the wait below refers into this object
  auto park = Park::create(co_await asio::this_coro::executor);
  const ParkedOn parked(wakes_, park);
  for (;;) {
    auto* state = stream(id);
    if (state && state->stopped_by_peer) co_return fail(stream_stopped(*state));
    if (!state || (state->closed && !state->reset_sent)) co_return Result<>{};
    if (lost_) co_return fail(*lost_);
    if (state->reset_sent) co_return fail("stream {} was reset", id);
    if (state->send.held_bytes() == 0 && (!state->fin_wanted || state->fin_sent)) co_return Result<>{};
    co_await park->wait();
  }
}

Task<Result<size_t>> ConnectionCore::read(int64_t id, std::span<uint8_t> into) {
  const auto self = shared_from_this();  // the wait below refers into this object
  auto park = Park::create(co_await asio::this_coro::executor);
  const ParkedOn parked(wakes_, park);
  for (;;) {
    auto* state = stream(id);
    if (!state) co_return fail(stream_gone(id));
    if (state->reset_by_peer) {
      co_return fail(Error(StreamReset{*state->reset_by_peer},
                           std::format("the peer reset stream {} with code {}", id, *state->reset_by_peer)));
    }
    if (state->received.size() > 0) {
      const size_t taken = state->received.take(into);
      grant_credit(id, taken);
      co_return taken;
    }
    if (state->fin_received || into.empty()) co_return size_t{0};
    if (lost_) co_return fail(*lost_);
    co_await park->wait();
  }
}

void ConnectionCore::grant_credit(int64_t id, size_t bytes) {
  if (lost_ || bytes == 0) return;
  ngtcp2_conn_extend_max_stream_offset(conn_.get(), id, bytes);
  ngtcp2_conn_extend_max_offset(conn_.get(), bytes);
  wake();
}

void ConnectionCore::stop(int64_t id, uint64_t code) {
  auto* state = stream(id);
  if (lost_ || !state || state->fin_received || state->reset_by_peer) return;
  ngtcp2_conn_shutdown_stream_read(conn_.get(), 0, id, code);
  wake();
}

void ConnectionCore::drop_half(int64_t id, bool send_half) {
  auto* state = stream(id);
  if (!state) return;
  (send_half ? state->send_handle : state->recv_handle) = false;
  forget_if_done(id);
}

Result<> ConnectionCore::send_datagram(ByteView datagram) {
  if (lost_) return fail(*lost_);
  const size_t limit = max_datagram_size();
  if (limit == 0) return fail("the peer takes no datagrams");
  if (datagram.size() > limit) return fail("a datagram of {} bytes does not fit the path's {}", datagram.size(), limit);
  // Media wants the newest: make room by dropping the oldest.
  while (!datagrams_out_.empty() && datagrams_out_bytes_ + datagram.size() > transport_->datagram_send_buffer) {
    datagrams_out_bytes_ -= datagrams_out_.front().size();
    datagrams_out_.pop_front();
    ++counts_.datagrams_dropped;
  }
  datagrams_out_.emplace_back(datagram.begin(), datagram.end());
  datagrams_out_bytes_ += datagram.size();
  wake();
  return {};
}

bool ConnectionCore::try_receive_datagram(Bytes& into) {
  if (datagrams_in_.empty()) return false;
  std::swap(into, datagrams_in_.front());
  datagrams_in_bytes_ -= into.size();
  recycle(std::move(datagrams_in_.front()));
  datagrams_in_.pop_front();
  return true;
}

void ConnectionCore::recycle(Bytes storage) {
  constexpr size_t kSpares = 64;
  if (storage.capacity() == 0 || spare_datagrams_.size() >= kSpares) return;
  storage.clear();
  spare_datagrams_.push_back(std::move(storage));
}

std::optional<Bytes> ConnectionCore::try_receive_datagram() {
  if (datagrams_in_.empty()) return std::nullopt;
  Bytes datagram = std::move(datagrams_in_.front());
  datagrams_in_.pop_front();
  datagrams_in_bytes_ -= datagram.size();
  return datagram;
}

size_t ConnectionCore::max_datagram_size() const {
  const auto* params = ngtcp2_conn_get_remote_transport_params(conn_.get());
  if (!params || params->max_datagram_frame_size == 0) return 0;
  // A packet's header, the frame's own header and the AEAD tag take their share of the path's payload.
  const size_t payload = ngtcp2_conn_get_path_max_tx_udp_payload_size(conn_.get());
  const size_t overhead = 1 + 20 + 4 + 16 + 3;
  const size_t room = payload > overhead ? payload - overhead : 0;
  return std::min<size_t>(room,
                          params->max_datagram_frame_size - std::min<uint64_t>(3, params->max_datagram_frame_size));
}

}  // namespace tavrel::quic
