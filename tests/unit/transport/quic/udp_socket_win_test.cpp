#include <winsock2.h>
// after winsock2.h
#include <windows.h>

#include <asio/io_context.hpp>

#include "transport/quic/udp_socket.hpp"
#include "unit/support/surroundings.hpp"
#include "unit/transport/quic/settings_lookup.hpp"

namespace tavrel::quic {
namespace {

// A program that the viewer starts with inheritance on must not come to hold the session's port.
TEST(UdpSocket, IsNotInheritedByChildProcesses) {
  asio::io_context runtime;
  for (const auto family : {SocketAddress::Family::V4, SocketAddress::Family::V6}) {
    auto socket = UdpSocket::open(runtime.get_executor(), SocketAddress::unspecified(family), false,
                                  test::settings_of({{"TAVREL_DSCP", "0"}}));
    ASSERT_TRUE(socket) << socket.error().chain();
    DWORD flags = 0;
    ASSERT_TRUE(GetHandleInformation(reinterpret_cast<HANDLE>((*socket)->native_handle()), &flags));
    EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u) << static_cast<int>(family);
  }
}

}  // namespace
}  // namespace tavrel::quic
