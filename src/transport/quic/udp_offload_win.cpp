#include <winsock2.h>
// after winsock2.h
#include <mswsock.h>
#include <ws2tcpip.h>

#include <cstring>

#include "transport/quic/socket_endpoint.hpp"
#include "transport/quic/udp_offload.hpp"

// MinGW's headers name neither option, nor the control message that gives a joined receive's segment size, which
// has the receive option's number.
#ifndef UDP_SEND_MSG_SIZE
#define UDP_SEND_MSG_SIZE 2
#endif
#ifndef UDP_RECV_MAX_COALESCED_SIZE
#define UDP_RECV_MAX_COALESCED_SIZE 3
#endif
#ifndef UDP_COALESCED_INFO
#define UDP_COALESCED_INFO 3
#endif

namespace tavrel::quic {
namespace {

std::optional<uint32_t> udp_option(SOCKET socket, int name) {
  DWORD value = 0;
  int size = sizeof(value);
  if (getsockopt(socket, IPPROTO_UDP, name, reinterpret_cast<char*>(&value), &size) != 0) return std::nullopt;
  return static_cast<uint32_t>(value);
}

asio::error_code last_error() { return {WSAGetLastError(), asio::error::get_system_category()}; }

// WSARecvMsg is not exported: the provider hands it out. Every UDP socket here has the same provider, so the first
// socket's answer serves them all.
LPFN_WSARECVMSG receive_message(SOCKET socket) {
  static const LPFN_WSARECVMSG found = [socket] {
    GUID id = WSAID_WSARECVMSG;
    LPFN_WSARECVMSG function = nullptr;
    DWORD bytes = 0;
    if (WSAIoctl(socket, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof(id), &function, sizeof(function), &bytes,
                 nullptr, nullptr) != 0) {
      return LPFN_WSARECVMSG{};
    }
    return function;
  }();
  return found;
}

}  // namespace

OffloadAnswers ask_offloads(uintptr_t native_socket) {
  const auto socket = static_cast<SOCKET>(native_socket);
  return {.send_message_size = udp_option(socket, UDP_SEND_MSG_SIZE),
          .receive_coalesced_size = udp_option(socket, UDP_RECV_MAX_COALESCED_SIZE)};
}

// The segment size goes with the send as a control message, so the socket's own setting stays as it was.
asio::error_code send_segmented(uintptr_t native_socket, ByteView run, uint32_t segment, const SocketAddress& to) {
  auto destination = to_endpoint(to);
  WSABUF data{.len = static_cast<ULONG>(run.size()), .buf = reinterpret_cast<CHAR*>(const_cast<uint8_t*>(run.data()))};
  alignas(WSACMSGHDR) char control[WSA_CMSG_SPACE(sizeof(DWORD))] = {};
  WSAMSG message{.name = reinterpret_cast<LPSOCKADDR>(destination.data()),
                 .namelen = static_cast<INT>(destination.size()),
                 .lpBuffers = &data,
                 .dwBufferCount = 1,
                 .Control = {.len = sizeof(control), .buf = control},
                 .dwFlags = 0};
  WSACMSGHDR* header = WSA_CMSG_FIRSTHDR(&message);
  header->cmsg_level = IPPROTO_UDP;
  header->cmsg_type = UDP_SEND_MSG_SIZE;
  header->cmsg_len = WSA_CMSG_LEN(sizeof(DWORD));
  const DWORD size = segment;
  std::memcpy(WSA_CMSG_DATA(header), &size, sizeof(size));
  DWORD sent = 0;
  if (WSASendMsg(static_cast<SOCKET>(native_socket), &message, 0, &sent, nullptr, nullptr) != 0) return last_error();
  return {};
}

bool join_receives(uintptr_t native_socket, uint32_t bytes) {
  const auto socket = static_cast<SOCKET>(native_socket);
  if (receive_message(socket) == nullptr) return false;
  const DWORD value = bytes;
  return setsockopt(socket, IPPROTO_UDP, UDP_RECV_MAX_COALESCED_SIZE, reinterpret_cast<const char*>(&value),
                    sizeof(value)) == 0;
}

JoinedReceive receive_joined(uintptr_t native_socket, std::span<uint8_t> buffer) {
  const auto socket = static_cast<SOCKET>(native_socket);
  asio::ip::udp::endpoint from;
  WSABUF data{.len = static_cast<ULONG>(buffer.size()), .buf = reinterpret_cast<CHAR*>(buffer.data())};
  alignas(WSACMSGHDR) char control[WSA_CMSG_SPACE(sizeof(DWORD)) * 2] = {};
  WSAMSG message{.name = reinterpret_cast<LPSOCKADDR>(from.data()),
                 .namelen = static_cast<INT>(from.capacity()),
                 .lpBuffers = &data,
                 .dwBufferCount = 1,
                 .Control = {.len = sizeof(control), .buf = control},
                 .dwFlags = 0};
  DWORD received = 0;
  if (receive_message(socket)(socket, &message, &received, nullptr, nullptr) != 0) return {.error = last_error()};
  // A receive cut short would hand on a datagram that is not whole, and one whose control data was cut could have
  // lost the segment size, which would hand on joined datagrams as one.
  if ((message.dwFlags & (MSG_TRUNC | MSG_CTRUNC)) != 0) return {.error = asio::error::message_size};
  from.resize(static_cast<size_t>(message.namelen));
  JoinedReceive joined{.size = received, .from = from_endpoint(from)};
  for (WSACMSGHDR* header = WSA_CMSG_FIRSTHDR(&message); header != nullptr;
       header = WSA_CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level == IPPROTO_UDP && header->cmsg_type == UDP_COALESCED_INFO &&
        header->cmsg_len >= WSA_CMSG_LEN(sizeof(DWORD))) {
      DWORD segment = 0;
      std::memcpy(&segment, WSA_CMSG_DATA(header), sizeof(segment));
      joined.segment = segment;
    }
  }
  return joined;
}

}  // namespace tavrel::quic
