#include <winsock2.h>
// after winsock2.h
#include <mstcpip.h>

#include "common/base/os_error.hpp"
#include "transport/quic/udp_quirks.hpp"

namespace tavrel::quic {

Result<> quiet_port_unreachable(uintptr_t native_socket) {
  BOOL report = FALSE;
  DWORD returned = 0;
  for (const DWORD control : {static_cast<DWORD>(SIO_UDP_CONNRESET), static_cast<DWORD>(SIO_UDP_NETRESET)}) {
    if (WSAIoctl(static_cast<SOCKET>(native_socket), control, &report, sizeof(report), nullptr, 0, &returned, nullptr,
                 nullptr) != 0) {
      return fail(os_error(static_cast<uint32_t>(WSAGetLastError())));
    }
  }
  return {};
}

}  // namespace tavrel::quic
