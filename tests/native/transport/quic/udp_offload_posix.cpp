#include <asio/error.hpp>

#include "transport/quic/udp_offload.hpp"

// The native build sends each datagram on its own: this stand-in refuses, as a Windows socket without the offloads
// does.
namespace tavrel::quic {

OffloadAnswers ask_offloads(uintptr_t) { return {}; }

asio::error_code send_segmented(uintptr_t, ByteView, uint32_t, const SocketAddress&) {
  return asio::error::operation_not_supported;
}

}  // namespace tavrel::quic
