#include "redirect/usb/usbip_server.hpp"
#include "transport/async/side_task.hpp"
#include "unit/redirect/usb/loop_device.hpp"
#include "unit/transport/quic/loopback.hpp"

// MinGW's GCC 14 pairs Asio's coroutine-frame allocation, which falls back to the global operator new, with the
// frame's own operator delete, and calls it a mismatch; the two match by Asio's design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::usb {
namespace {

Bytes words(std::initializer_list<uint32_t> values, size_t size = kHeaderSize) {
  Bytes out;
  for (uint32_t value : values) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
  }
  out.resize(size, 0);
  return out;
}

uint32_t word_at(ByteView bytes, size_t at) { return load_be<uint32_t>(bytes.data() + at); }

// The viewer's side of the lane, serving a loop-back device until the desktop lets go.
Task<void> lend(quic::BiStream& lane, std::optional<Result<>>& served) {
  served = co_await serve_usbip(std::make_shared<LoopDevice>(), lane.recv, std::move(lane.send));
}

class UsbIpLane : public quic::Loopback {};

TEST_F(UsbIpLane, BulkDataMakesTheRoundTripAndAnUnlinkedReadGivesOnlyItsUnlink) {
  auto [desktop, viewer] = connect(config());
  run([&]() -> Task<int> {
    auto lane = co_await desktop.open_bi();
    EXPECT_TRUE(lane);
    Bytes out = words({1, 1, 0, 0, 2, 0, 5});  // CMD_SUBMIT OUT of 5 bytes to endpoint 2
    append(out, Bytes{1, 2, 3, 4, 5});
    EXPECT_TRUE(co_await lane->send.write_all(out));
    auto accepted = co_await viewer.accept_bi();
    EXPECT_TRUE(accepted);

    std::optional<Result<>> served;
    SideTask serving(co_await asio::this_coro::executor, lend(*accepted, served));

    Bytes reply(kHeaderSize);
    EXPECT_TRUE(co_await lane->recv.read_exact(reply));
    EXPECT_EQ(word_at(reply, 0), 3u);
    EXPECT_EQ(word_at(reply, 24), 5u);  // actual_length of the OUT transfer

    EXPECT_TRUE(co_await lane->send.write_all(words({1, 2, 0, 1, 1, 0, 64})));  // IN from endpoint 1
    Bytes in_reply(kHeaderSize + 5);
    EXPECT_TRUE(co_await lane->recv.read_exact(in_reply));
    EXPECT_EQ(Bytes(in_reply.begin() + kHeaderSize, in_reply.end()), (Bytes{1, 2, 3, 4, 5}));

    // A read with nothing to give waits; its unlink is the only answer it gets.
    EXPECT_TRUE(co_await lane->send.write_all(words({1, 3, 0, 1, 1, 0, 64})));
    co_await sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(co_await lane->send.write_all(words({2, 4, 0, 0, 0, 3})));
    Bytes unlinked(kHeaderSize);
    EXPECT_TRUE(co_await lane->recv.read_exact(unlinked));
    EXPECT_EQ(word_at(unlinked, 0), 4u);
    EXPECT_EQ(word_at(unlinked, 4), 4u);
    EXPECT_EQ(static_cast<int32_t>(word_at(unlinked, 20)), kUnlinked);

    EXPECT_TRUE(lane->send.finish());  // the desktop lets go
    co_await serving.ended();
    EXPECT_TRUE(served && *served);
    const auto rest = co_await lane->recv.read_to_end(1024);
    EXPECT_TRUE(rest && rest->empty()) << "nothing more, and no RET_SUBMIT for the unlinked read";
    co_return 0;
  }());
}

}  // namespace
}  // namespace tavrel::usb
