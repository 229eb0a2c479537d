#pragma once

#include <asio/error_code.hpp>

#include <cstdint>
#include <optional>
#include <span>

#include "common/base/bytes.hpp"
#include "transport/quic/socket_address.hpp"

// The platform's UDP offloads: a send that the stack cuts into datagrams, a receive into which it joins datagrams, and
// the options that say what a socket does. The calls themselves are Windows'; the native build has a stand-in that
// refuses them.
namespace tavrel::quic {

// What a socket answered when asked for its offload options; nothing where it refused the option.
struct OffloadAnswers {
  std::optional<uint32_t> send_message_size;       // the size it cuts sends into; 0 while it cuts none
  std::optional<uint32_t> receive_coalesced_size;  // the most bytes it joins into one receive; 0 while it joins none
};
OffloadAnswers ask_offloads(uintptr_t native_socket);

// `run` to `to` in one call, cut by the stack into datagrams of `segment` bytes, the last perhaps shorter.
asio::error_code send_segmented(uintptr_t native_socket, ByteView run, uint32_t segment, const SocketAddress& to);

// Asks the socket to join the datagrams that one sender sends it into receives of up to `bytes`. False where it
// refused, or where its receive cannot say where the joined datagrams split.
bool join_receives(uintptr_t native_socket, uint32_t bytes);

// One receive without waiting, of datagrams that the socket may have joined: `size` bytes, datagrams of `segment`
// bytes laid end to end and the last perhaps shorter, or one datagram where `segment` is 0.
struct JoinedReceive {
  asio::error_code error;
  size_t size = 0;
  size_t segment = 0;
  SocketAddress from;
};
JoinedReceive receive_joined(uintptr_t native_socket, std::span<uint8_t> buffer);

}  // namespace tavrel::quic
