#include <winsock2.h>
// after winsock2.h
#include <mswsock.h>
#include <ws2tcpip.h>

#include <cstring>

#include "transport/quic/socket_endpoint.hpp"
#include "transport/quic/udp_offload.hpp"

// MinGW's headers name neither option.
#ifndef UDP_SEND_MSG_SIZE
#define UDP_SEND_MSG_SIZE 2
#endif
#ifndef UDP_RECV_MAX_COALESCED_SIZE
#define UDP_RECV_MAX_COALESCED_SIZE 3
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

}  // namespace tavrel::quic
