#include "udp_offload_posix.hpp"

#include <asio/error.hpp>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "transport/quic/socket_endpoint.hpp"
#include "transport/quic/udp_offload.hpp"

// The native build sends each datagram on its own and, unless a test asks otherwise, receives each on its own: this
// stand-in refuses, as a Windows socket without the offloads does. Joining, it does what Windows documents for its
// receive coalescing: the datagrams of one sender, of one size but the last, in one receive, with their segment size
// beside them.
namespace tavrel::quic {
namespace {

std::atomic<uint32_t> joining = 0;

asio::error_code last_error() { return {errno, asio::error::get_system_category()}; }

// The size of the next datagram waiting and its sender, without taking it.
ssize_t peek(int descriptor, asio::ip::udp::endpoint& from) {
  socklen_t length = static_cast<socklen_t>(from.capacity());
  const ssize_t size = recvfrom(descriptor, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT, from.data(), &length);
  if (size >= 0) from.resize(length);
  return size;
}

}  // namespace

OffloadAnswers ask_offloads(uintptr_t) {
  if (const uint32_t largest = joining.load()) return {.receive_coalesced_size = largest};
  return {};
}

asio::error_code send_segmented(uintptr_t, ByteView, uint32_t, const SocketAddress&) {
  return asio::error::operation_not_supported;
}

bool join_receives(uintptr_t, uint32_t) { return joining.load() != 0; }

JoinedReceive receive_joined(uintptr_t native_socket, std::span<uint8_t> buffer) {
  const int descriptor = static_cast<int>(native_socket);
  asio::ip::udp::endpoint first;
  const ssize_t segment = peek(descriptor, first);
  if (segment < 0) return {.error = last_error()};
  JoinedReceive joined{.from = from_endpoint(first)};
  if (static_cast<size_t>(segment) > buffer.size()) {
    recv(descriptor, nullptr, 0, MSG_DONTWAIT);
    return {.error = asio::error::message_size};
  }
  size_t count = 0;
  for (;;) {
    const ssize_t taken = recv(descriptor, buffer.data() + joined.size, buffer.size() - joined.size, MSG_DONTWAIT);
    if (taken < 0) return {.error = last_error()};
    joined.size += static_cast<size_t>(taken);
    ++count;
    if (segment == 0 || taken < segment) break;  // a shorter datagram ends the receive
    asio::ip::udp::endpoint from;
    const ssize_t next = peek(descriptor, from);
    if (next < 0 || from != first || next > segment || joined.size + static_cast<size_t>(next) > buffer.size() ||
        joined.size + static_cast<size_t>(next) > joining.load()) {
      break;
    }
  }
  if (count > 1) joined.segment = static_cast<size_t>(segment);
  return joined;
}

}  // namespace tavrel::quic

namespace tavrel::test {

void join_native_receives(uint32_t largest) { quic::joining = largest; }

}  // namespace tavrel::test
