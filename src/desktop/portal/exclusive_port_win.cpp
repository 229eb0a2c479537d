#include "desktop/portal/exclusive_port.hpp"

#include <winsock2.h>

#include "common/base/os_error.hpp"

namespace tavrel::portal {

Result<> use_port_alone(uintptr_t socket) {
  const BOOL on = TRUE;
  if (setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                 sizeof on) == SOCKET_ERROR) {
    return fail(os_error(static_cast<uint32_t>(WSAGetLastError())).context("keeping the port to this program"));
  }
  return {};
}

}  // namespace tavrel::portal
