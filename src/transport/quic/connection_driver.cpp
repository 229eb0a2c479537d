#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "common/base/log.hpp"
#include "common/base/text.hpp"
#include "common/crypto/server_check.hpp"
#include "transport/async/select.hpp"
#include "transport/quic/connection_core.hpp"

// The driver: packets in, packets out, timers, and the end of the connection.
namespace tavrel::quic {
namespace {

constexpr log::Target kLog{"vesk_quic"};
constexpr uint64_t kTlsAlertBase = 0x100;

Error ended(ConnectionLost::Reason reason, uint64_t code, std::string detail, std::string message) {
  return Error(ConnectionLost{.reason = reason, .code = code, .detail = std::move(detail)}, std::move(message));
}

std::string reason_text(const ngtcp2_ccerr& error) {
  return std::string(reinterpret_cast<const char*>(error.reason), error.reasonlen);
}

}  // namespace

void ConnectionCore::on_packet(ByteView packet, bool own_receive) {
  if (finished_) return;
  const ngtcp2_path path{.local = {.addr = reinterpret_cast<ngtcp2_sockaddr*>(local_path_.data()),
                                   .addrlen = static_cast<ngtcp2_socklen>(local_path_.size())},
                         .remote = {.addr = reinterpret_cast<ngtcp2_sockaddr*>(remote_path_.data()),
                                    .addrlen = static_cast<ngtcp2_socklen>(remote_path_.size())}};
  const ngtcp2_pkt_info info{};
  counts_.bytes_received += packet.size();
  ++counts_.udp_datagrams_received;
  if (own_receive) ++counts_.udp_receive_calls;
  const int status =
      ngtcp2_conn_read_pkt(conn_.get(), &path, &info, packet.data(), packet.size(), to_timestamp(Clock::now()));
  if (status != 0) fail_with(status);
  wake();
}

Task<void> ConnectionCore::drive() {
  const auto self = shared_from_this();
  while (!finished_) {
    auto flushed = flush();
    if (!flushed) {
      end(std::move(flushed).error());
      break;
    }
    if (*flushed == Flushed::SocketFull) {
      // Wait for room, then send the packet that did not fit.
      if (auto writable = co_await endpoint_->socket().wait_writable(); !writable) {
        end(ended(ConnectionLost::Reason::Internal, 0, writable.error().chain(), "the socket failed"));
      }
      continue;
    }
    // Pacing's next send time is among the library's timers. A burst that gave way goes on, when nothing else holds
    // it back, behind whatever queued on the thread while it ran; one not begun for a writer's turn comes straight
    // back after it, whatever the timers say, as nothing may wake it.
    const Instant expiry = from_timestamp(ngtcp2_conn_get_expiry(conn_.get()));
    if (*flushed != Flushed::GaveWay && Clock::now() < expiry) {
      co_await detail::park_until(*wake_, expiry);
    } else if (*flushed != Flushed::Done) {
      co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    }
    if (Clock::now() >= expiry) handle_expiry();
  }
  wakes_.wake_all();
}

// One burst. Every packet of it is written with the time it began, which is what pacing counts from. Packets of one
// size gather into a run, which goes to the socket in one call when the socket cuts sends into datagrams itself.
Result<ConnectionCore::Flushed> ConnectionCore::flush() {
  if (!run_.empty() && !TRY(send_run())) return Flushed::SocketFull;
  if (pending_packet_ > 0) add_to_run(std::exchange(pending_packet_, 0));
  // A more urgent stream's writer may have something waiting for the thread, and then its turn comes first.
  const Instant began = Clock::now();
  if (burst_.start(began, urgent_writer_waiting(last_served_)) == BurstPolicy::Start::GiveWay) {
    if (!run_.empty() && !TRY(send_run())) return Flushed::SocketFull;
    return Flushed::GaveWay;
  }
  blocked_.clear();
  if (run_.empty()) run_.set_limit(transport_->segmentation_offload ? endpoint_->socket().run_limit() : 1);
  const ngtcp2_tstamp now = to_timestamp(began);
  const auto urgent_waiting = [this] { return urgent_writer_waiting(last_served_); };
  Flushed outcome = Flushed::Done;
  while (!finished_) {
    const size_t length = TRY(write_packet(packet_, now));
    if (length == 0) break;
    counts_.bytes_sent += length;
    if (!run_.takes(length) && !TRY(send_run())) {
      pending_packet_ = length;
      outcome = Flushed::SocketFull;
      break;
    }
    add_to_run(length);
    // A full run goes at once, so that without the offload each packet leaves as soon as it is written.
    if (run_.full() && !TRY(send_run())) {
      outcome = Flushed::SocketFull;
      break;
    }
    const BurstPolicy::Next next = burst_.after_packet(Clock::now(), urgent_waiting);
    if (next == BurstPolicy::Next::Yield) outcome = Flushed::Yield;
    if (next != BurstPolicy::Next::More) break;
  }
  if (outcome != Flushed::SocketFull && !run_.empty() && !TRY(send_run())) outcome = Flushed::SocketFull;
  ngtcp2_conn_update_pkt_tx_time(conn_.get(), now);
  return outcome;
}

void ConnectionCore::add_to_run(size_t length) {
  run_.add(ByteView(packet_).first(length));
  for (CarriedStream& carried : carried_) {
    if (carried.packet == kInPacket) carried.packet = run_.packets() - 1;
  }
}

// False when the socket is full and some of the run waits. The streams whose new bytes the packets that went carried
// note their departure: the clock is read only for such packets.
Result<bool> ConnectionCore::send_run() {
  const size_t sent = TRY(endpoint_->socket().try_send_run(run_.bytes(), run_.segment(), peer_));
  counts_.udp_datagrams_sent += sent;
  run_.drop_front(sent);
  if (sent > 0 && !carried_.empty()) {
    std::optional<Instant> sent_at;
    std::erase_if(carried_, [&](CarriedStream& carried) {
      if (carried.packet == kInPacket) return false;
      if (carried.packet >= sent) {
        carried.packet -= sent;
        return false;
      }
      if (!sent_at) sent_at = Clock::now();
      if (StreamState* state = stream(carried.id)) state->departed = {.offset = carried.sent_to, .at = *sent_at};
      return true;
    });
  }
  return run_.empty();
}

// One packet: datagrams first, as media wants them soonest, then streams by priority, coalesced while they fit.
Result<size_t> ConnectionCore::write_packet(std::span<uint8_t> packet, ngtcp2_tstamp now) {
  for (;;) {
    bool more = false;
    const size_t length =
        datagrams_out_.empty() ? TRY(write_stream(packet, now, more)) : TRY(write_datagram(packet, now, more));
    if (!more) return length;
  }
}

Result<size_t> ConnectionCore::write_datagram(std::span<uint8_t> packet, ngtcp2_tstamp now, bool& more) {
  const Bytes& datagram = datagrams_out_.front();
  int accepted = 0;
  const auto written =
      ngtcp2_conn_write_datagram(conn_.get(), nullptr, nullptr, packet.data(), packet.size(), &accepted,
                                 NGTCP2_WRITE_DATAGRAM_FLAG_MORE, 0, datagram.data(), datagram.size(), now);
  const bool too_large = written == NGTCP2_ERR_INVALID_ARGUMENT;
  if (accepted || too_large) {
    datagrams_out_bytes_ -= datagram.size();
    datagrams_out_.pop_front();
    ++(accepted ? counts_.datagrams_sent : counts_.datagrams_dropped);
  }
  if (written == NGTCP2_ERR_WRITE_MORE || too_large) {
    more = true;
    return 0;
  }
  if (written < 0) return fail("writing a datagram: {}", ngtcp2_strerror(static_cast<int>(written)));
  return static_cast<size_t>(written);
}

Result<size_t> ConnectionCore::write_stream(std::span<uint8_t> packet, ngtcp2_tstamp now, bool& more) {
  StreamState* state = next_stream();
  std::array<ByteView, 16> pieces;
  std::array<ngtcp2_vec, 16> vectors;
  size_t count = 0;
  uint64_t offered = 0;
  uint32_t flags = 0;
  if (state) {
    count = state->send.unsent(pieces);
    for (size_t i = 0; i < count; ++i) {
      vectors[i] = {const_cast<uint8_t*>(pieces[i].data()), pieces[i].size()};
      offered += pieces[i].size();
    }
    flags = NGTCP2_WRITE_STREAM_FLAG_MORE;
    if (state->fin_wanted && offered == state->send.unsent_bytes()) flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
  }
  ngtcp2_ssize accepted = -1;
  const auto written = ngtcp2_conn_writev_stream(conn_.get(), nullptr, nullptr, packet.data(), packet.size(), &accepted,
                                                 flags, state ? state->id : -1, vectors.data(), count, now);
  if (state && accepted >= 0) {
    state->send.mark_sent(static_cast<uint64_t>(accepted));
    if (accepted > 0) carried_.push_back({.id = state->id, .sent_to = state->send.sent()});
    if ((flags & NGTCP2_WRITE_STREAM_FLAG_FIN) && static_cast<uint64_t>(accepted) == offered) state->fin_sent = true;
    last_served_ = state->id;
  }
  switch (written) {
    case NGTCP2_ERR_WRITE_MORE:
      more = true;
      return 0;
    case NGTCP2_ERR_STREAM_SHUT_WR:
    case NGTCP2_ERR_STREAM_NOT_FOUND:
      // Only the peer shuts a stream's writing that we have neither finished nor reset.
      if (state && !state->fin_sent) on_write_shut(*state);
      [[fallthrough]];
    case NGTCP2_ERR_STREAM_DATA_BLOCKED:
      if (state) blocked_.push_back(state->id);
      more = state != nullptr;
      return 0;
    default:
      break;
  }
  if (written < 0) return fail("writing a packet: {}", ngtcp2_strerror(static_cast<int>(written)));
  return static_cast<size_t>(written);
}

void ConnectionCore::handle_expiry() {
  if (finished_) return;
  const int status = ngtcp2_conn_handle_expiry(conn_.get(), to_timestamp(Clock::now()));
  if (status != 0) fail_with(status);
}

// A failure that the library reported on reading a packet or on a timer.
void ConnectionCore::fail_with(int library_error) {
  if (finished_) return;
  switch (library_error) {
    case NGTCP2_ERR_DRAINING:
    case NGTCP2_ERR_CLOSING:
      end(peer_closed());
      return;
    case NGTCP2_ERR_IDLE_CLOSE:
      end(ended(ConnectionLost::Reason::TimedOut, 0, {}, "the connection timed out: nothing came for too long"));
      return;
    case NGTCP2_ERR_HANDSHAKE_TIMEOUT:
      end(ended(ConnectionLost::Reason::TimedOut, 0, {}, "the handshake timed out"));
      return;
    case NGTCP2_ERR_DROP_CONN:
      end(ended(ConnectionLost::Reason::Internal, 0, {}, "the connection was dropped"));
      return;
    default:
      break;
  }
  ngtcp2_ccerr error;
  ngtcp2_ccerr_default(&error);
  if (library_error == NGTCP2_ERR_CRYPTO) {
    const uint8_t alert = ngtcp2_conn_get_tls_alert(conn_.get());
    ngtcp2_ccerr_set_tls_alert(&error, alert, nullptr, 0);
    send_close(error);
    const auto& refusal = tls_.refusal();
    std::string detail = refusal ? refusal->chain() : std::format("TLS alert {}", alert);
    std::string message = std::format("the TLS handshake failed: {}", detail);
    if (refusal && crypto::refusal_of(*refusal) == crypto::CertificateRefusal::UnknownIssuer) {
      std::string text = message + std::string(kTrustAdvice);
      end(Error(UntrustedAuthority{std::move(text)}, std::move(message)));
      return;
    }
    end(ended(ConnectionLost::Reason::TlsAlert, alert, detail, std::move(message)));
    return;
  }
  ngtcp2_ccerr_set_liberr(&error, library_error, nullptr, 0);
  send_close(error);
  end(ended(ConnectionLost::Reason::TransportError, error.error_code, ngtcp2_strerror(library_error),
            std::format("the connection failed: {}", ngtcp2_strerror(library_error))));
}

Error ConnectionCore::peer_closed() const {
  if (stateless_reset_) return ended(ConnectionLost::Reason::StatelessReset, 0, {}, "the peer reset the connection");
  const ngtcp2_ccerr* error = ngtcp2_conn_get_ccerr(conn_.get());
  const std::string reason = reason_text(*error);
  switch (error->type) {
    case NGTCP2_CCERR_TYPE_APPLICATION:
      return ended(
          ConnectionLost::Reason::ClosedByPeer, error->error_code, reason,
          std::format("the peer closed the connection with code {}: {}", error->error_code, escape_controls(reason)));
    case NGTCP2_CCERR_TYPE_IDLE_CLOSE:
      return ended(ConnectionLost::Reason::TimedOut, 0, {}, "the peer closed the connection as idle");
    default:
      break;
  }
  // An application's close sent before the handshake was confirmed travels as this transport error, without its
  // code (RFC 9000, 10.2.3).
  if (error->error_code == NGTCP2_APPLICATION_ERROR) {
    return ended(ConnectionLost::Reason::ClosedByPeer, 0, reason,
                 "the peer closed the connection during the handshake");
  }
  if (error->error_code >= kTlsAlertBase && error->error_code < kTlsAlertBase + 0x100) {
    const uint64_t alert = error->error_code - kTlsAlertBase;
    return ended(ConnectionLost::Reason::TlsAlert, alert, reason,
                 std::format("the peer refused the TLS handshake with alert {}", alert));
  }
  return ended(ConnectionLost::Reason::TransportError, error->error_code, reason,
               std::format("the peer closed the connection with transport error {:#x}: {}", error->error_code,
                           escape_controls(reason)));
}

void ConnectionCore::send_close(const ngtcp2_ccerr& error) {
  const auto written = ngtcp2_conn_write_connection_close(conn_.get(), nullptr, nullptr, packet_.data(), packet_.size(),
                                                          &error, to_timestamp(Clock::now()));
  // The close goes once, as a courtesy: a peer that misses it times out.
  if (written <= 0) return;
  const auto sent = endpoint_->socket().try_send(ByteView(packet_).first(static_cast<size_t>(written)), peer_);
  if (sent && *sent) ++counts_.udp_datagrams_sent;
}

void ConnectionCore::close(uint64_t code, std::string_view reason) {
  if (finished_) return;
  ngtcp2_ccerr error;
  ngtcp2_ccerr_set_application_error(&error, code, reinterpret_cast<const uint8_t*>(reason.data()), reason.size());
  if (ngtcp2_conn_in_closing_period(conn_.get()) == 0 && ngtcp2_conn_in_draining_period(conn_.get()) == 0) {
    send_close(error);
  }
  end(ended(ConnectionLost::Reason::ClosedLocally, code, std::string(reason),
            std::format("the connection was closed here with code {}", code)));
}

void ConnectionCore::end(Error why) {
  if (finished_) return;
  finished_ = true;
  kLog.debug("quic: connection ended", {{"peer", peer_.text()}, {"why", why.chain()}});
  lost_ = std::move(why);
  for (const auto& key : routed_) endpoint_->unroute(key);
  routed_.clear();
  wakes_.wake_all();
  wake();
}

Task<Result<>> ConnectionCore::handshake() {
  const auto self = shared_from_this();  // the wait below refers into this object
  auto park = Park::create(co_await asio::this_coro::executor);
  const ParkedOn parked(wakes_, park);
  for (;;) {
    if (lost_) co_return fail(*lost_);
    if (handshake_done_) co_return Result<>{};
    co_await park->wait();
  }
}

LinkStats ConnectionCore::stats() const {
  LinkStats stats = counts_;
  ngtcp2_conn_info info{};
  ngtcp2_conn_get_conn_info(conn_.get(), &info);
  stats.smoothed_rtt = std::chrono::nanoseconds(info.smoothed_rtt);
  stats.min_rtt = std::chrono::nanoseconds(info.min_rtt == UINT64_MAX ? 0 : info.min_rtt);
  stats.latest_rtt = std::chrono::nanoseconds(info.latest_rtt);
  stats.rtt_variance = std::chrono::nanoseconds(info.rttvar);
  stats.congestion_window = info.cwnd;
  stats.bytes_in_flight = info.bytes_in_flight;
  tavrel_cc_counts counts{};
  tavrel_cc_hook_counts(hook_, &counts);
  stats.packets_sent = counts.packets_sent;
  stats.packets_lost = counts.packets_lost;
  stats.bytes_lost = counts.bytes_lost;
  stats.ack_frames_received = counts.acks_received;
  stats.max_udp_payload = ngtcp2_conn_get_path_max_tx_udp_payload_size(conn_.get());
  return stats;
}

}  // namespace tavrel::quic
