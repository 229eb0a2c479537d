#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <gmock/gmock.h>

#include "transport/quic/udp_socket.hpp"
#include "unit/support/surroundings.hpp"
#include "unit/transport/async/run_task.hpp"
#include "unit/transport/quic/settings_lookup.hpp"

#ifdef _WIN32
#include <winsock2.h>

#include <ws2tcpip.h>
#else
#include "native/transport/quic/udp_offload_posix.hpp"
#endif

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

// Whether this machine's sockets cut sends into datagrams, asked of a socket of the test's own. Natively the
// stand-in refuses unless a test tells it otherwise.
bool platform_cuts_sends() {
#ifdef _WIN32
  constexpr int kSendMessageSize = 2;  // UDP_SEND_MSG_SIZE
  asio::io_context runtime;
  asio::ip::udp::socket probe(runtime, asio::ip::udp::v4());
  DWORD value = 0;
  int length = sizeof(value);
  return getsockopt(probe.native_handle(), IPPROTO_UDP, kSendMessageSize, reinterpret_cast<char*>(&value), &length) ==
         0;
#else
  return false;
#endif
}

// Without the platform's offloads every datagram goes on its own and each receive takes one, which is said once
// each, and not as a warning; datagrams still arrive whole. (Wine's sockets refuse both; a Windows that offers them
// meets the plan's table above instead.)
TEST(UdpSocket, ReportsWhatItsOffloadsAnswered) {
  if (platform_cuts_sends()) GTEST_SKIP() << "this machine's sockets cut sends into datagrams";
  const test::CapturedLog log;
  asio::io_context runtime;
  auto socket = UdpSocket::open(runtime.get_executor(), SocketAddress::v4({127, 0, 0, 1}, 0), false,
                                test::settings_of({{"TAVREL_DSCP", "0"}}));
  ASSERT_TRUE(socket);
  EXPECT_EQ((*socket)->run_limit(), 1u);
  EXPECT_EQ(log.count("gso_segments=1 gro_segments=1 sends_batched=false"), 1u) << log.text();
  EXPECT_EQ(log.count("udp: the socket does not join the datagrams it receives"), 1u) << log.text();
  EXPECT_EQ(log.count("WARN"), 0u) << log.text();

  asio::ip::udp::socket sender(runtime, asio::ip::udp::v4());
  const auto to = asio::ip::udp::endpoint(asio::ip::address_v4::loopback(), (*socket)->local_address().port);
  for (size_t size : {1200, 1200, 300}) sender.send_to(asio::buffer(Bytes(size, static_cast<uint8_t>(size))), to);
  std::vector<size_t> sizes;
  Bytes buffer(65'536);
  while (sizes.size() < 3) {
    auto received = (*socket)->try_receive(buffer);
    ASSERT_TRUE(received) << received.error().chain();
    if (*received) sizes.push_back((*received)->size);
  }
  EXPECT_THAT(sizes, testing::ElementsAre(1200, 1200, 300));
}

// The report says what the socket answered for each offload, and what that makes of sends and receives: the socket
// names no count of segments for a send, so a cut send carries as many as a burst; receives are joined wherever the
// socket took the request, whatever it answers afterwards, into a buffer of what was asked for or more.
TEST(UdpSocket, PlansItsOffloadsFromWhatTheSocketAnswered) {
  struct Row {
    OffloadAnswers answers;
    bool joined;
    std::string gso;
    size_t send_segments;
    size_t join_bytes;
    std::string report;
  };
  const Row rows[] = {
      {{},
       false,
       "",
       1,
       0,
       "gso_segments=1 gro_segments=1 sends_batched=false send_msg_size=refused "
       "recv_max_coalesced_size=refused"},
      {{0, 65'507},
       true,
       "",
       64,
       65'507,
       "gso_segments=64 gro_segments=54 sends_batched=true send_msg_size=0 "
       "recv_max_coalesced_size=65507"},
      {{0, 131'072}, true, "0", 64, 131'072, "gso_segments=64 gro_segments=109 sends_batched=false"},
      {{0, 16'000}, true, "", 64, 65'507, "gro_segments=13 "},
      {{0, 4'294'967'295}, true, "", 64, 262'028, "recv_max_coalesced_size=4294967295"},
      {{0, 0}, true, "", 64, 65'507, "gro_segments=54 sends_batched=true send_msg_size=0 recv_max_coalesced_size=0"},
      {{0, std::nullopt},
       true,
       "",
       64,
       65'507,
       "gro_segments=54 sends_batched=true send_msg_size=0 "
       "recv_max_coalesced_size=refused"},
      {{std::nullopt, 65'507}, false, "", 1, 0, "gso_segments=1 gro_segments=1 sends_batched=false"},
  };
  for (const Row& row : rows) {
    const test::CapturedLog log;
    const OffloadPlan plan =
        plan_offloads(row.answers, row.joined, test::settings_of({{"TAVREL_GSO", row.gso}}).segmentation_offload);
    EXPECT_EQ(plan.send_segments, row.send_segments) << row.report;
    EXPECT_EQ(plan.join_bytes, row.join_bytes) << row.report;
    EXPECT_EQ(log.count(row.report), 1u) << log.text();
    EXPECT_EQ(log.count("does not join"), row.join_bytes == 0 ? 1u : 0u) << log.text();
    EXPECT_EQ(log.count("WARN"), 0u) << log.text();
  }
}

#ifndef _WIN32
// Where the stack joins the datagrams waiting for a socket, as the native stand-in then does, the socket says what it
// answered, waits for readiness, and hands the datagrams out one at a time: whole, in order, each from its sender.
TEST(UdpSocket, HandsOutJoinedDatagramsOneAtATime) {
  struct Joining {
    Joining() { test::join_native_receives(65'507); }
    ~Joining() { test::join_native_receives(0); }
  } joining;
  const test::CapturedLog log;
  asio::io_context runtime;
  auto socket = UdpSocket::open(runtime.get_executor(), SocketAddress::v4({127, 0, 0, 1}, 0), false,
                                test::settings_of({{"TAVREL_DSCP", "0"}}));
  ASSERT_TRUE(socket);
  EXPECT_EQ(log.count("gro_segments=54 sends_batched=false send_msg_size=refused recv_max_coalesced_size=65507"), 1u)
      << log.text();
  EXPECT_EQ(log.count("does not join"), 0u) << log.text();

  const auto to = asio::ip::udp::endpoint(asio::ip::address_v4::loopback(), (*socket)->local_address().port);
  asio::ip::udp::socket host(runtime, asio::ip::udp::endpoint(asio::ip::address_v4::loopback(), 0));
  asio::ip::udp::socket other(runtime, asio::ip::udp::endpoint(asio::ip::address_v4::loopback(), 0));
  std::vector<std::pair<Bytes, uint16_t>> sent;
  uint8_t fill = 0;
  for (const auto& [from, size] : std::initializer_list<std::pair<asio::ip::udp::socket*, size_t>>{
           {&host, 1200}, {&host, 1200}, {&host, 1200}, {&host, 300}, {&other, 100}, {&host, 1200}}) {
    Bytes datagram(size, ++fill);
    from->send_to(asio::buffer(datagram), to);
    sent.emplace_back(std::move(datagram), from->local_endpoint().port());
  }
  std::vector<bool> own;
  const auto taken = test::run_task(runtime, [&]() -> Task<std::vector<std::pair<Bytes, uint16_t>>> {
    // Everything was sent before the wait, so one wake drains it all.
    std::vector<std::pair<Bytes, uint16_t>> out;
    Bytes buffer(65'536);
    EXPECT_TRUE(co_await (*socket)->wait_readable());
    for (;;) {
      auto received = (*socket)->try_receive(buffer);
      EXPECT_TRUE(received) << received.error().chain();
      if (!received || !*received) break;
      out.emplace_back(Bytes(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>((*received)->size)),
                       (*received)->from.port);
      own.push_back((*received)->own_receive);
    }
    co_return out;
  }());
  ASSERT_EQ(taken.size(), sent.size());
  EXPECT_TRUE(taken == sent);
  // The host's first four came in one receive; the other sender's, and the host's after it, in one each.
  EXPECT_THAT(own, testing::ElementsAre(true, false, false, false, true, true));
}
#endif

}  // namespace
}  // namespace tavrel::quic
