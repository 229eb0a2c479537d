#include <asio/error.hpp>
#include <gmock/gmock.h>

#include "transport/quic/segmented_sender.hpp"
#include "transport/quic/send_run.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::quic {
namespace {

const SocketAddress kPeer = SocketAddress::parse("192.0.2.1:4433").value();

// A socket's two send calls, which keeps what each was handed: one that cuts sends into datagrams, and one that
// refuses to, as a socket without the offload does.
class RecordingCalls final : public SegmentedSender::Calls {
 public:
  explicit RecordingCalls(asio::error_code segmented_answer = {}) : segmented_answer_(segmented_answer) {}

  std::vector<std::pair<size_t, size_t>> segmented;  // (bytes, segment) of each cut send taken
  std::vector<size_t> singles;                       // the size of each datagram sent on its own
  size_t room = SIZE_MAX;                            // datagrams sent on their own before the buffer is full

  asio::error_code send_one(ByteView datagram, const SocketAddress& to) override {
    EXPECT_EQ(to, kPeer);
    if (singles.size() == room) return asio::error::would_block;
    singles.push_back(datagram.size());
    return {};
  }
  asio::error_code send_segmented(ByteView run, size_t segment, const SocketAddress& to) override {
    EXPECT_EQ(to, kPeer);
    if (segmented_answer_) return segmented_answer_;
    segmented.emplace_back(run.size(), segment);
    return {};
  }

 private:
  asio::error_code segmented_answer_;
};

// Three packets of 1,200 bytes and a last one of 300, as a burst of stream data ends.
SendRun burst() {
  SendRun run;
  run.set_limit(64);
  for (size_t length : {1200, 1200, 1200, 300}) {
    EXPECT_TRUE(run.takes(length)) << length;
    run.add(Bytes(length, static_cast<uint8_t>(length)));
  }
  return run;
}

TEST(SegmentedSender, OneCallForTheRunWhereTheSocketCutsSends) {
  RecordingCalls calls;
  SegmentedSender sender(calls, 64);
  const SendRun run = burst();
  const auto sent = sender.send(run.bytes(), run.segment(), kPeer);
  EXPECT_EQ(sent.sent, 4u);
  EXPECT_FALSE(sent.error);
  EXPECT_THAT(calls.segmented, testing::ElementsAre(std::pair<size_t, size_t>{3900, 1200}));
  EXPECT_TRUE(calls.singles.empty());
}

// A cut send that fails in a way of the cut's own is not tried again: the datagrams go one by one, each meeting the
// socket's answer for itself. A full buffer, or a path with no way to the peer for now, leaves sends cut: the run
// is handed back whole, to be sent again once there is room or counted lost.
TEST(SegmentedSender, OnlyAFailureOfTheCutSendsTheDatagramsOneByOne) {
  for (const asio::error_code error :
       {asio::error_code(asio::error::message_size), asio::error_code(asio::error::invalid_argument),
        asio::error_code(asio::error::operation_not_supported)}) {
    RecordingCalls calls(error);
    SegmentedSender sender(calls, 64);
    const SendRun run = burst();
    EXPECT_EQ(sender.send(run.bytes(), run.segment(), kPeer).sent, 4u) << error.message();
    EXPECT_EQ(calls.singles.size(), 4u) << error.message();
    EXPECT_EQ(sender.segments(), 1u) << error.message();
  }
  for (const asio::error_code error :
       {asio::error_code(asio::error::would_block), asio::error_code(asio::error::no_buffer_space),
        asio::error_code(asio::error::network_unreachable), asio::error_code(asio::error::host_unreachable)}) {
    RecordingCalls calls(error);
    SegmentedSender sender(calls, 64);
    const SendRun run = burst();
    const auto held = sender.send(run.bytes(), run.segment(), kPeer);
    EXPECT_EQ(held.sent, 0u) << error.message();
    EXPECT_EQ(held.failed, 4u) << error.message();
    EXPECT_EQ(held.error, error);
    EXPECT_TRUE(calls.singles.empty()) << error.message();
    EXPECT_EQ(sender.segments(), 64u) << error.message();
  }
}

TEST(SegmentedSender, ASocketThatRefusesSendsEachDatagramOnItsOwnFromThenOn) {
  const test::CapturedLog log;
  RecordingCalls calls(asio::error::operation_not_supported);
  SegmentedSender sender(calls, 64);
  const SendRun run = burst();
  EXPECT_EQ(sender.send(run.bytes(), run.segment(), kPeer).sent, 4u);
  EXPECT_THAT(calls.singles, testing::ElementsAre(1200, 1200, 1200, 300));
  EXPECT_EQ(sender.segments(), 1u);
  EXPECT_EQ(sender.send(run.bytes(), run.segment(), kPeer).sent, 4u);
  EXPECT_EQ(calls.singles.size(), 8u);
  EXPECT_EQ(log.count("udp: the socket refused to cut a send into datagrams"), 1u);

  // A full buffer stops the run where it filled; what went is counted.
  calls.room = 10;
  const auto partly = sender.send(run.bytes(), run.segment(), kPeer);
  EXPECT_EQ(partly.sent, 2u);
  EXPECT_EQ(partly.failed, 1u);
  EXPECT_EQ(partly.error, asio::error::would_block);
}

TEST(SendRun, GathersOneSizeEndedByAShorterPacketWithinItsLimits) {
  SendRun run;
  run.set_limit(3);
  run.add(Bytes(1200, 1));
  EXPECT_TRUE(run.takes(1200));
  EXPECT_FALSE(run.takes(1201)) << "no datagram of a cut send is longer than the first";
  run.add(Bytes(1200, 2));
  run.add(Bytes(500, 3));
  EXPECT_FALSE(run.takes(500)) << "the limit";
  run.set_limit(64);
  EXPECT_FALSE(run.takes(500)) << "a shorter packet ended the run";

  // What the socket did not take stays, in order.
  run.drop_front(1);
  EXPECT_EQ(run.packets(), 2u);
  EXPECT_EQ(run.bytes().size(), 1700u);
  EXPECT_EQ(run.bytes().front(), 2);
  run.drop_front(2);
  EXPECT_TRUE(run.empty());
  EXPECT_TRUE(run.takes(1452));

  // Never more than a UDP payload in all.
  for (size_t packets = 0; packets < 45; ++packets) run.add(Bytes(1452, 0));
  EXPECT_FALSE(run.takes(1452));
}

}  // namespace
}  // namespace tavrel::quic
