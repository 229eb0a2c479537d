#include "transport/quic/udp_socket.hpp"

#include <asio/as_tuple.hpp>
#include <asio/ip/udp.hpp>
#include <asio/ip/v6_only.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>

#include "common/base/log.hpp"
#include "common/base/text.hpp"
#include "transport/quic/joined_receiver.hpp"
#include "transport/quic/link_report.hpp"
#include "transport/quic/segmented_sender.hpp"
#include "transport/quic/socket_endpoint.hpp"
#include "transport/quic/transport_settings.hpp"
#include "transport/quic/udp_offload.hpp"
#include "transport/quic/udp_quirks.hpp"

namespace tavrel::quic {
namespace {

constexpr log::Target kLog{"vesk_quic"};
constexpr size_t kLargestDatagram = 65'536;

Error socket_error(const asio::error_code& code, std::string_view step) {
  return Error(std::format("{}: {}", step, code.message()));
}

// The type-of-service byte, which asio names no option for.
class TypeOfService {
 public:
  explicit TypeOfService(int value = 0) : value_(value) {}
  template <class Protocol>
  int level(const Protocol&) const {
    return IPPROTO_IP;
  }
  template <class Protocol>
  int name(const Protocol&) const {
    return IP_TOS;
  }
  template <class Protocol>
  int* data(const Protocol&) {
    return &value_;
  }
  template <class Protocol>
  const int* data(const Protocol&) const {
    return &value_;
  }
  template <class Protocol>
  size_t size(const Protocol&) const {
    return sizeof(value_);
  }
  template <class Protocol>
  void resize(const Protocol&, size_t) {}
  int value() const { return value_; }

 private:
  int value_;
};

void size_buffers(asio::ip::udp::socket& socket, uint64_t want_recv, uint64_t want_send) {
  asio::error_code error;
  const auto clamp = [](uint64_t bytes) { return static_cast<int>(std::min<uint64_t>(bytes, INT32_MAX)); };
  socket.set_option(asio::socket_base::receive_buffer_size(clamp(want_recv)), error);
  if (error) kLog.warn("could not set the UDP receive buffer", {{"error", error.message()}, {"want_recv", want_recv}});
  socket.set_option(asio::socket_base::send_buffer_size(clamp(want_send)), error);
  if (error) kLog.warn("could not set the UDP send buffer", {{"error", error.message()}, {"want_send", want_send}});
}

void mark_dscp(asio::ip::udp::socket& socket, uint32_t dscp) {
  if (dscp == 0) return;
  const uint32_t tos = dscp * 4;
  asio::error_code error;
  socket.set_option(TypeOfService(static_cast<int>(tos)), error);
  if (!error) {
    TypeOfService back;
    asio::error_code read_error;
    socket.get_option(back, read_error);
    const std::optional<int> read_back = read_error ? std::nullopt : std::optional(back.value());
    kLog.info("udp: DSCP requested (32 = CS4 = AC_VI on WMM)",
              {{"dscp", dscp}, {"tos", tos}, {"read_back", read_back}});
  } else {
    kLog.warn("udp: could not set DSCP", {{"error", error.message()}, {"dscp", dscp}});
  }
  kLog.warn(
      "udp: Windows IGNORES a socket DSCP unless the registry value DisableUserTOSSetting under "
      "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters is 0 AND the machine has been rebooted. It is "
      "absent by default, and absent means disabled. Until then this marking has no effect and any A/B against it is "
      "void");
}

void report_buffers(asio::ip::udp::socket& socket, uint64_t want_recv, uint64_t want_send) {
  asio::socket_base::receive_buffer_size recv_option;
  asio::socket_base::send_buffer_size send_option;
  asio::error_code error;
  socket.get_option(recv_option, error);
  const uint64_t got_recv = error ? 0 : static_cast<uint64_t>(std::max(recv_option.value(), 0));
  socket.get_option(send_option, error);
  const uint64_t got_send = error ? 0 : static_cast<uint64_t>(std::max(send_option.value(), 0));
  if (got_recv < want_recv / 2) {
    kLog.warn(
        "the OS clamped the UDP receive buffer; kernel drops under load are likely and will look like network loss",
        {{"want_recv", want_recv}, {"got_recv", got_recv}});
  } else {
    kLog.info("udp: socket buffers set",
              {{"want_recv", want_recv}, {"got_recv", got_recv}, {"want_send", want_send}, {"got_send", got_send}});
  }
}

constexpr size_t kSegmentsPerSend = 64;    // datagrams in one cut send, as one burst of a connection writes at most
constexpr uint32_t kLargestJoin = 65'507;  // bytes joined into one receive: the largest UDP payload over IPv4
// The most a socket's answer may make the join buffer: it joins no more than it was asked to, so a larger answer can
// only be wrong, and the buffer is taken for the socket's life.
constexpr uint32_t kLargestJoinBuffer = 4 * kLargestJoin;

std::string answer_text(const std::optional<uint32_t>& answer) {
  return answer ? std::to_string(*answer) : std::string("refused");
}

// Datagrams of QUIC's smallest full packet that `bytes` holds, at least one.
uint64_t full_packets_in(uint64_t bytes) { return std::max<uint64_t>(bytes / 1'200, 1); }

}  // namespace

struct UdpSocket::Impl final : SegmentedSender::Calls, JoinedReceiver::Calls {
  explicit Impl(const Executor& executor) : socket(executor) {}

  uintptr_t native() { return static_cast<uintptr_t>(socket.native_handle()); }

  asio::error_code send(ByteView datagram, const SocketAddress& to) {
    asio::error_code error;
    socket.send_to(asio::buffer(datagram.data(), datagram.size()), to_endpoint(to), 0, error);
    return error;
  }

  asio::error_code send_one(ByteView datagram, const SocketAddress& to) override { return send(datagram, to); }
  asio::error_code send_segmented(ByteView run, size_t segment, const SocketAddress& to) override {
    return quic::send_segmented(native(), run, static_cast<uint32_t>(segment), to);
  }
  JoinedReceive receive_joined(std::span<uint8_t> buffer) override { return quic::receive_joined(native(), buffer); }

  asio::ip::udp::socket socket;
  SegmentedSender sender{*this, 1};
  // While the socket joins the datagrams it receives.
  std::optional<JoinedReceiver> joined;
  // The datagram that the last wait received, while try_receive() has not yet taken it.
  Bytes first = Bytes(kLargestDatagram);
  asio::ip::udp::endpoint first_from;
  std::optional<size_t> held;
};

namespace {

// A datagram that cannot go (no route, too large for the path) is a lost packet to QUIC, not a broken socket.
bool is_lost_packet(const asio::error_code& error) {
  return error == asio::error::network_unreachable || error == asio::error::host_unreachable ||
         error == asio::error::message_size || error == asio::error::connection_refused;
}

// False when the send buffer is full.
Result<bool> send_outcome(const asio::error_code& error, const SocketAddress& to) {
  if (error == asio::error::would_block || error == asio::error::try_again || error == asio::error::no_buffer_space) {
    return false;
  }
  if (error) return fail(socket_error(error, std::format("sending to {}", to)));
  return true;
}

}  // namespace

UdpSocket::UdpSocket(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
UdpSocket::~UdpSocket() = default;

Result<std::unique_ptr<UdpSocket>> UdpSocket::open(Executor executor, const SocketAddress& bind, bool dual_stack,
                                                   const TransportTuning& tuning) {
  auto impl = std::make_unique<Impl>(std::move(executor));
  auto& socket = impl->socket;
  const bool v6 = bind.family == SocketAddress::Family::V6;
  asio::error_code error;
  socket.open(v6 ? asio::ip::udp::v6() : asio::ip::udp::v4(), error);
  if (error) return fail(socket_error(error, "the operating system refused").context("creating the UDP socket"));
  // Asio makes the socket inheritable; nothing else happens to it before the flag is off.
  TRY(keep_from_child_processes(static_cast<uintptr_t>(socket.native_handle())), "creating the UDP socket");
  if (v6) {
    const bool only = !(dual_stack && bind == SocketAddress::unspecified(SocketAddress::Family::V6));
    socket.set_option(asio::ip::v6_only(only), error);
    if (error) return fail(v6only_error_context(Error(error.message()), only, bind));
  }
  const uint64_t want_recv = tuning.udp_receive_buffer;
  const uint64_t want_send = tuning.udp_send_buffer;
  size_buffers(socket, want_recv, want_send);
  mark_dscp(socket, tuning.dscp);
  socket.bind(to_endpoint(bind), error);
  if (error) return fail(bind_error_context(Error(error.message()), bind));
  socket.non_blocking(true, error);
  if (error) return fail(socket_error(error, "making the UDP socket non-blocking"));
  TRY(quiet_port_unreachable(static_cast<uintptr_t>(socket.native_handle())),
      "keeping the UDP socket alive after an unreachable peer");
  report_buffers(socket, want_recv, want_send);
  const bool joined = join_receives(impl->native(), kLargestJoin);
  const OffloadPlan plan = plan_offloads(ask_offloads(impl->native()), joined, tuning.segmentation_offload);
  impl->sender = SegmentedSender(*impl, plan.send_segments);
  if (plan.join_bytes > 0) impl->joined.emplace(*impl, plan.join_bytes);
  log_link_once();
  return std::make_unique<UdpSocket>(std::move(impl));
}

uintptr_t UdpSocket::native_handle() { return static_cast<uintptr_t>(impl_->socket.native_handle()); }

SocketAddress UdpSocket::local_address() const {
  asio::error_code error;
  return from_endpoint(impl_->socket.local_endpoint(error));
}

Result<std::optional<DatagramSocket::Received>> UdpSocket::try_receive(std::span<uint8_t> buffer) {
  if (impl_->joined) return impl_->joined->next(buffer);
  if (const auto held = std::exchange(impl_->held, std::nullopt); held && *held <= buffer.size()) {
    std::copy_n(impl_->first.begin(), *held, buffer.begin());
    return Received{.size = *held, .from = from_endpoint(impl_->first_from)};
  }
  for (;;) {
    asio::ip::udp::endpoint from;
    asio::error_code error;
    const size_t size = impl_->socket.receive_from(asio::buffer(buffer.data(), buffer.size()), from, 0, error);
    if (error == asio::error::would_block || error == asio::error::try_again) return std::nullopt;
    // An oversized datagram, or on Windows the echo of an ICMP message, says nothing about the next datagram.
    if (error == asio::error::message_size || error == asio::error::connection_reset ||
        error == asio::error::connection_refused) {
      continue;
    }
    if (error) return fail(socket_error(error, "receiving from the UDP socket"));
    return Received{.size = size, .from = from_endpoint(from)};
  }
}

// A receive rather than a wait for readiness: on Windows a receive completes through the runtime's own completion
// port, where a readiness wait goes through a select loop on a thread of its own and costs that thread's wake and a
// hand-off back for every wait. The datagram it brings is held for the next try_receive(), ahead of any later one.
// A socket that joins its receives waits for readiness all the same: the runtime's receive brings no control
// messages, so it could not tell where the joined datagrams split; one wake then brings many of them.
Task<Result<>> UdpSocket::wait_readable() {
  Impl& impl = *impl_;
  if (impl.joined) {
    if (impl.joined->holds()) co_return Result<>{};
    auto [error] = co_await impl.socket.async_wait(asio::socket_base::wait_read, asio::as_tuple(asio::use_awaitable));
    if (error) co_return fail(socket_error(error, "waiting on the UDP socket"));
    co_return Result<>{};
  }
  if (impl.held) co_return Result<>{};
  auto [error, size] = co_await impl.socket.async_receive_from(asio::buffer(impl.first), impl.first_from,
                                                               asio::as_tuple(asio::use_awaitable));
  // Too long a datagram, or an unreachable peer's echo, wakes the caller for whatever waits behind it.
  if (error == asio::error::message_size || error == asio::error::connection_reset ||
      error == asio::error::connection_refused) {
    co_return Result<>{};
  }
  if (error) co_return fail(socket_error(error, "waiting on the UDP socket"));
  impl.held = size;
  co_return Result<>{};
}

Result<bool> UdpSocket::try_send(ByteView datagram, const SocketAddress& to) {
  const asio::error_code error = impl_->send(datagram, to);
  if (is_lost_packet(error)) return true;
  return send_outcome(error, to);
}

Result<size_t> UdpSocket::try_send_run(ByteView run, size_t segment, const SocketAddress& to) {
  const size_t count = segment == 0 ? 0 : (run.size() + segment - 1) / segment;
  size_t done = 0;
  while (done < count) {
    const auto [sent, failed, error] = impl_->sender.send(run.subspan(done * segment), segment, to);
    done += sent;
    if (!error) break;
    if (is_lost_packet(error)) {
      done += failed;
      continue;
    }
    if (!TRY(send_outcome(error, to))) break;
  }
  return done;
}

size_t UdpSocket::run_limit() const { return impl_->sender.segments(); }

Result<bool> UdpSocket::try_send_reporting(ByteView datagram, const SocketAddress& to) {
  return send_outcome(impl_->send(datagram, to), to);
}

Task<Result<>> UdpSocket::wait_writable() {
  auto [error] = co_await impl_->socket.async_wait(asio::socket_base::wait_write, asio::as_tuple(asio::use_awaitable));
  if (error) co_return fail(socket_error(error, "waiting on the UDP socket"));
  co_return Result<>{};
}

void UdpSocket::close() {
  asio::error_code error;
  impl_->socket.close(error);
}

SocketAddress bind_address_for(const SocketAddress& peer) {
  const bool v6 = peer.family == SocketAddress::Family::V6 && !peer.is_v4_mapped();
  return SocketAddress::unspecified(v6 ? SocketAddress::Family::V6 : SocketAddress::Family::V4);
}

Error v6only_error_context(Error error, bool value, const SocketAddress& bind) {
  return std::move(error).context(std::format("setting IPV6_V6ONLY to {} on the socket for {}", value, bind));
}

// Sends are cut by the stack where the socket answers for its send offload; the socket names no count, so a cut send
// carries as many datagrams as a connection's burst does. Receives are joined wherever the socket took the request,
// whatever it answers afterwards: only the receive that reads the segment size could split them. Its buffer holds
// what was asked for, or more where the socket answers for more.
OffloadPlan plan_offloads(const OffloadAnswers& answers, bool joined, bool gso) {
  OffloadPlan plan;
  if (answers.send_message_size) plan.send_segments = kSegmentsPerSend;
  const uint32_t answered = answers.receive_coalesced_size.value_or(0);
  if (joined) plan.join_bytes = std::clamp(answered, kLargestJoin, kLargestJoinBuffer);
  const uint64_t gso_segments = plan.send_segments;
  const uint64_t gro_segments = joined ? full_packets_in(answered > 0 ? answered : kLargestJoin) : 1;
  kLog.info("udp: kernel offloads negotiated (gso_segments=1 would mean no send offload at all)",
            {{"gso_segments", gso_segments},
             {"gro_segments", gro_segments},
             {"sends_batched", gso_segments > 1 && gso},
             {"send_msg_size", answer_text(answers.send_message_size)},
             {"recv_max_coalesced_size", answer_text(answers.receive_coalesced_size)}});
  // A platform without the offloads is no fault of this machine's set-up, and nothing can be done about it here.
  if (gso && gso_segments < 2) {
    kLog.info(
        "udp: GSO is unavailable on this socket, so every datagram costs its own syscall. That caps the packet rate "
        "well below what the link can carry");
  }
  if (plan.join_bytes == 0) {
    kLog.info("udp: the socket does not join the datagrams it receives, so each receive takes one",
              {{"joined", joined}});
  }
  return plan;
}

Error bind_error_context(Error error, const SocketAddress& bind) {
  return std::move(error).context(std::format("binding {}", bind));
}

}  // namespace tavrel::quic
