#include <winsock2.h>
// after winsock2.h
#include <mstcpip.h>

#include "common/base/os_error.hpp"
#include "transport/quic/udp_quirks.hpp"

// MinGW's headers name only the first of the two.
#ifndef SIO_UDP_NETRESET
#define SIO_UDP_NETRESET _WSAIOW(IOC_VENDOR, 15)
#endif

namespace tavrel::quic {

Result<> quiet_port_unreachable(uintptr_t native_socket) {
  BOOL report = FALSE;
  DWORD returned = 0;
  // "Port unreachable" matters; "TTL expired in transit" is the same trap on a path with a loop, and older
  // systems lack that control, so its refusal is no failure.
  if (WSAIoctl(static_cast<SOCKET>(native_socket), SIO_UDP_CONNRESET, &report, sizeof(report), nullptr, 0, &returned,
               nullptr, nullptr) != 0) {
    return fail(os_error(static_cast<uint32_t>(WSAGetLastError())));
  }
  (void)WSAIoctl(static_cast<SOCKET>(native_socket), SIO_UDP_NETRESET, &report, sizeof(report), nullptr, 0, &returned,
                 nullptr, nullptr);
  return {};
}

Result<> keep_from_child_processes(uintptr_t native_socket) {
  if (!SetHandleInformation(reinterpret_cast<HANDLE>(native_socket), HANDLE_FLAG_INHERIT, 0)) {
    return fail(os_error(GetLastError()));
  }
  return {};
}

}  // namespace tavrel::quic
