#include <winsock2.h>

#include <ws2tcpip.h>

#include "common/base/process.hpp"
#include "desktop/portal/https.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::portal {
namespace {

// A loopback port that nothing listens on: one the system gave out a moment ago.
uint16_t closed_port() {
  WSADATA data;
  EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{.sin_family = AF_INET};
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof address;
  EXPECT_EQ(bind(socket, reinterpret_cast<const sockaddr*>(&address), size), 0);
  EXPECT_EQ(getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size), 0);
  closesocket(socket);
  WSACleanup();
  return ntohs(address.sin_port);
}

// The thread that ran an exchange has ended by the time its answer is given, so that a program that ends right
// after an answer ends with no exchange still ending beside it.
TEST(Https, AnExchangeThatAnsweredHasEndedItsThread) {
  const auto https = system_https_client();
  const HttpsRequest request{.method = "GET", .host = "127.0.0.1", .port = closed_port(), .target = "/"};
  for (int round = 0; round < 5; ++round) {
    const auto answer = https->exchange(request);
    ASSERT_FALSE(answer);
    EXPECT_EQ(stage_of(answer.error()), HttpsStage::Exchange) << answer.error().chain();
    EXPECT_TRUE(wait_for_threads_named(kExchangeThread, std::chrono::milliseconds(0))) << round;
  }
}

}  // namespace
}  // namespace tavrel::portal
