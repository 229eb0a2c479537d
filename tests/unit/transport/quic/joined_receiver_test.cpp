#include <asio/error.hpp>
#include <gmock/gmock.h>

#include <deque>

#include "transport/quic/joined_receiver.hpp"
#include "transport/quic/probe_socket.hpp"

namespace tavrel::quic {
namespace {

const SocketAddress kHost = SocketAddress::parse("192.0.2.1:4433").value();
const SocketAddress kOther = SocketAddress::parse("198.51.100.7:3478").value();

// Datagrams of `sizes`, each filled with its own first byte and its index, laid end to end as the stack joins them.
Bytes laid_end_to_end(std::initializer_list<std::pair<uint8_t, size_t>> datagrams) {
  Bytes joined;
  uint8_t index = 0;
  for (const auto& [first, size] : datagrams) {
    Bytes datagram(size, index++);
    if (size > 0) datagram[0] = first;
    joined.insert(joined.end(), datagram.begin(), datagram.end());
  }
  return joined;
}

// The socket's receive as a Windows socket that joins datagrams answers it: each scripted receive brings its bytes,
// with a segment size where the stack gave one, or an error; then nothing more is waiting.
class ScriptedReceives final : public JoinedReceiver::Calls {
 public:
  struct Receive {
    Bytes bytes;
    size_t segment = 0;
    SocketAddress from = kHost;
    asio::error_code error;
  };
  std::deque<Receive> script;

  JoinedReceive receive_joined(std::span<uint8_t> buffer) override {
    if (script.empty()) return {.error = asio::error::would_block};
    Receive next = std::move(script.front());
    script.pop_front();
    if (next.error) return {.error = next.error};
    if (next.bytes.size() > buffer.size()) return {.error = asio::error::message_size};
    std::ranges::copy(next.bytes, buffer.begin());
    return {.size = next.bytes.size(), .segment = next.segment, .from = next.from};
  }
};

struct Taken {
  Bytes bytes;
  SocketAddress from;
  bool own_receive = true;
  friend bool operator==(const Taken&, const Taken&) = default;
};

std::vector<Taken> drain(JoinedReceiver& receiver, size_t buffer_size = 65'536) {
  std::vector<Taken> taken;
  Bytes buffer(buffer_size);
  for (;;) {
    auto next = receiver.next(buffer);
    EXPECT_TRUE(next) << next.error().chain();
    if (!next || !*next) return taken;
    taken.push_back({Bytes(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>((*next)->size)), (*next)->from,
                     (*next)->own_receive});
  }
}

std::vector<size_t> sizes(const std::vector<Taken>& taken) {
  std::vector<size_t> out;
  for (const auto& one : taken) out.push_back(one.bytes.size());
  return out;
}

// Every datagram of a joined receive goes on whole and in order, from its sender, the last one shorter; a receive
// without a segment size is one datagram, however long.
TEST(JoinedReceiver, SplitsAJoinedReceiveAtItsSegmentSize) {
  ScriptedReceives calls;
  const Bytes burst = laid_end_to_end({{0xC3, 1200}, {0x41, 1200}, {0x42, 1200}, {0x43, 300}});
  calls.script.push_back({.bytes = burst, .segment = 1200});
  calls.script.push_back({.bytes = laid_end_to_end({{0x01, 2500}}), .segment = 0, .from = kOther});
  calls.script.push_back({.bytes = laid_end_to_end({{0x40, 1200}, {0x40, 1200}}), .segment = 1200});
  JoinedReceiver receiver(calls, 65'507);
  const auto taken = drain(receiver);
  EXPECT_THAT(sizes(taken), testing::ElementsAre(1200, 1200, 1200, 300, 2500, 1200, 1200));
  ASSERT_EQ(taken.size(), 7u);
  for (size_t index = 0; index < 4; ++index) {
    EXPECT_EQ(taken[index].bytes,
              Bytes(burst.begin() + static_cast<ptrdiff_t>(index * 1200),
                    burst.begin() + static_cast<ptrdiff_t>(std::min<size_t>(burst.size(), (index + 1) * 1200))))
        << index;
    EXPECT_EQ(taken[index].from, kHost);
  }
  EXPECT_EQ(taken[4].from, kOther);
  EXPECT_FALSE(receiver.holds());
  // Three receives brought the seven, so the connection counts three calls.
  std::vector<bool> own;
  for (const auto& one : taken) own.push_back(one.own_receive);
  EXPECT_THAT(own, testing::ElementsAre(true, false, false, false, true, true, false));
}

// A datagram longer than the caller's buffer is dropped, as an oversized one is on its own, and the rest of its
// receive still goes on; a refused or oversized receive and an unreachable peer's echo are passed over, and an
// empty datagram is handed on as one.
TEST(JoinedReceiver, PassesOverWhatSaysNothingOfTheNextDatagram) {
  ScriptedReceives calls;
  calls.script.push_back({.error = asio::error::connection_reset});
  calls.script.push_back({.error = asio::error::message_size});
  calls.script.push_back({.bytes = laid_end_to_end({{0x40, 1500}, {0x40, 1500}, {0x40, 700}}), .segment = 1500});
  calls.script.push_back({.bytes = {}, .segment = 0});
  calls.script.push_back({.error = asio::error::connection_refused});
  calls.script.push_back({.bytes = laid_end_to_end({{0x40, 100}}), .segment = 100});
  JoinedReceiver receiver(calls, 65'507);
  EXPECT_THAT(sizes(drain(receiver, 1200)), testing::ElementsAre(700, 0, 100));
}

TEST(JoinedReceiver, FailsOnWhatBreaksTheSocket) {
  ScriptedReceives calls;
  calls.script.push_back({.error = asio::error::bad_descriptor});
  JoinedReceiver receiver(calls, 65'507);
  Bytes buffer(2048);
  const auto next = receiver.next(buffer);
  ASSERT_FALSE(next);
  EXPECT_THAT(next.error().chain(), testing::HasSubstr("receiving from the UDP socket"));
}

// A socket over the joining receive, as the UDP socket is when the stack joins its receives.
class JoiningSocket final : public DatagramSocket {
 public:
  explicit JoiningSocket(ScriptedReceives& calls) : receiver_(calls, 65'507) {}
  SocketAddress local_address() const override { return SocketAddress::parse("0.0.0.0:5000").value(); }
  Result<std::optional<Received>> try_receive(std::span<uint8_t> buffer) override { return receiver_.next(buffer); }
  Task<Result<>> wait_readable() override { co_return Result<>{}; }
  Result<bool> try_send(ByteView, const SocketAddress&) override { return true; }
  Task<Result<>> wait_writable() override { co_return Result<>{}; }
  void close() override {}

 private:
  JoinedReceiver receiver_;
};

// The probe socket judges each datagram of a joined receive by its own first byte: three STUN messages joined into
// 300 bytes are three probes of 100, and a STUN answer that the stack joined behind the same host's QUIC packets
// reaches the channel, not QUIC.
TEST(JoinedReceiver, EachJoinedDatagramReachesTheProbeSocketOnItsOwn) {
  ScriptedReceives calls;
  calls.script.push_back({.bytes = laid_end_to_end({{0x01, 100}, {0x01, 100}, {0x01, 100}}), .segment = 100});
  calls.script.push_back({.bytes = laid_end_to_end({{0x40, 120}, {0x41, 120}, {0x01, 92}}), .segment = 120});
  auto [probe, probes] = ProbeSocket::create(std::make_unique<JoiningSocket>(calls));
  std::vector<size_t> quic;
  Bytes buffer(65'536);
  while (true) {
    auto received = probe->try_receive(buffer);
    ASSERT_TRUE(received) << received.error().chain();
    if (!*received) break;
    EXPECT_GE(buffer[0], 0x40);
    quic.push_back((*received)->size);
  }
  EXPECT_THAT(quic, testing::ElementsAre(120, 120));
  std::vector<size_t> stun;
  while (auto item = probes.try_receive()) stun.push_back(item->payload.size());
  EXPECT_THAT(stun, testing::ElementsAre(100, 100, 100, 92));
  EXPECT_EQ(probe->dropped(), 0u);
}

}  // namespace
}  // namespace tavrel::quic
