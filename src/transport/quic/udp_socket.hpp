#pragma once

#include <memory>

#include "transport/quic/datagram_socket.hpp"
#include "transport/quic/transport_tuning.hpp"
#include "transport/quic/udp_offload.hpp"

namespace tavrel::quic {

// A UDP socket bound to one address family, tuned from the settings: buffer sizes, DSCP marking, IPv6 only.
class UdpSocket final : public DatagramSocket {
 public:
  // Creates, tunes and binds. The socket is closed again on every failure.
  static Result<std::unique_ptr<UdpSocket>> open(Executor executor, const SocketAddress& bind, bool dual_stack,
                                                 const TransportTuning& tuning);
  ~UdpSocket() override;

  uintptr_t native_handle();  // the operating system's socket, for tests of how it was made

  SocketAddress local_address() const override;
  Result<std::optional<Received>> try_receive(std::span<uint8_t> buffer) override;
  Task<Result<>> wait_readable() override;
  Result<bool> try_send(ByteView datagram, const SocketAddress& to) override;
  Result<bool> try_send_reporting(ByteView datagram, const SocketAddress& to) override;
  Task<Result<>> wait_writable() override;
  // In one call where the socket cuts sends into datagrams itself, as Windows' send offload does.
  Result<size_t> try_send_run(ByteView run, size_t segment, const SocketAddress& to) override;
  size_t run_limit() const override;
  void close() override;

  struct Impl;
  explicit UdpSocket(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

// The bind address for reaching a peer: "[::]:0" for an IPv6 peer that is not IPv4-mapped, else "0.0.0.0:0".
SocketAddress bind_address_for(const SocketAddress& peer);

// What a socket's offloads come to: the datagrams that one send carries, and the most bytes that one receive joins,
// 0 where each receive is one datagram. `joined` says whether the socket took the request to join its receives, and
// `answers` what it said when asked afterwards, `gso` whether the settings leave send offload on. Logs the report.
struct OffloadPlan {
  size_t send_segments = 1;
  size_t join_bytes = 0;
};
OffloadPlan plan_offloads(const OffloadAnswers& answers, bool joined, bool gso);

Error v6only_error_context(Error error, bool value, const SocketAddress& bind);
Error bind_error_context(Error error, const SocketAddress& bind);

}  // namespace tavrel::quic
