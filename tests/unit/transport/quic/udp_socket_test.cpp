#include <asio/io_context.hpp>
#include <gmock/gmock.h>

#include "transport/quic/udp_socket.hpp"
#include "unit/support/surroundings.hpp"
#include "unit/transport/quic/settings_lookup.hpp"

namespace tavrel::quic {
namespace {

Result<std::unique_ptr<UdpSocket>> open_with(std::map<std::string, std::string, std::less<>> table) {
  static asio::io_context runtime;
  return UdpSocket::open(runtime.get_executor(), SocketAddress::v4({127, 0, 0, 1}, 0), false,
                         test::settings_of(std::move(table)));
}

// The size that the system granted is read back, and judged: under half of what was asked for draws the clamp
// warning, anything else the line that reports both sizes. (Linux grants at most its limit; Wine grants anything.)
TEST(UdpSocket, ReadsItsBuffersBackAndWarnsWhenTheReceiveBufferWasClamped) {
  for (const std::string want : {"1073741824", "4096"}) {
    const test::CapturedLog log;
    ASSERT_TRUE(
        open_with({{"TAVREL_UDP_RECV_BUFFER", want}, {"TAVREL_UDP_SEND_BUFFER", "4096"}, {"TAVREL_DSCP", "0"}}));
    const std::string text = log.text();
    const size_t at = text.find("got_recv=");
    ASSERT_NE(at, std::string::npos) << text;
    const uint64_t got = std::stoull(text.substr(at + 9));
    const bool clamped = got < std::stoull(want) / 2;
    EXPECT_EQ(log.count("the OS clamped the UDP receive buffer"), clamped ? 1u : 0u) << text;
    EXPECT_EQ(log.count("udp: socket buffers set"), clamped ? 0u : 1u) << text;
    EXPECT_EQ(log.count("want_recv=" + want), 1u) << text;
    EXPECT_GT(got, 0u) << "read back";
  }
}

TEST(UdpSocket, MarksDscpAndReadsTheByteBack) {
  const test::CapturedLog log;
  ASSERT_TRUE(open_with({{"TAVREL_DSCP", "46"}}));
  EXPECT_EQ(log.count("udp: DSCP requested (32 = CS4 = AC_VI on WMM) dscp=46 tos=184 read_back=184"), 1u) << log.text();
  EXPECT_EQ(log.count("Windows IGNORES a socket DSCP"), 1u);
}

// Without the platform's send offload every datagram goes on its own, which is said once, and not as a warning.
TEST(UdpSocket, ReportsWhatItsOffloadsAnswered) {
  const test::CapturedLog log;
  auto socket = open_with({{"TAVREL_DSCP", "0"}});
  ASSERT_TRUE(socket);
  EXPECT_EQ((*socket)->run_limit(), 1u);
  EXPECT_EQ(log.count("gso_segments=1 gro_segments=1 sends_batched=false"), 1u) << log.text();
  EXPECT_EQ(log.count("WARN"), 0u) << log.text();
}

}  // namespace
}  // namespace tavrel::quic
