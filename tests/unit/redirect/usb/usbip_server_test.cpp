#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>

#include "redirect/usb/usbip_server.hpp"
#include "transport/async/side_task.hpp"
#include "unit/redirect/usb/loop_device.hpp"
#include "unit/support/surroundings.hpp"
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

TEST_F(UsbIpLane, ALendingStoppedFromOutsideWithAReadWaitingLetsTheDeviceGo) {
  auto [desktop, viewer] = connect(config());
  run([&]() -> Task<int> {
    auto lane = co_await desktop.open_bi();
    EXPECT_TRUE(lane);
    EXPECT_TRUE(co_await lane->send.write_all(words({1, 1, 0, 1, 1, 0, 64})));  // an IN with nothing to read
    auto accepted = co_await viewer.accept_bi();
    EXPECT_TRUE(accepted);

    auto device = std::make_shared<LoopDevice>();
    const LoopDevice* loop = device.get();  // looked at only while the lending holds it
    const std::weak_ptr<UsbDevice> held = device;
    auto serve = [](std::shared_ptr<UsbDevice> lent, quic::BiStream& stream) -> Task<void> {
      std::ignore = co_await serve_usbip(std::move(lent), stream.recv, std::move(stream.send));
    };
    SideTask serving(co_await asio::this_coro::executor, serve(std::move(device), *accepted));
    while (!loop->read_waits()) co_await sleep_for(std::chrono::milliseconds(2));
    serving.stop();  // a detach, or a new connection of the session

    const auto stopped = Clock::now();
    while (!held.expired() && Clock::now() - stopped < std::chrono::seconds(1)) {
      co_await sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(held.expired()) << "the waiting read was never cancelled, so the device stays taken";
    co_return 0;
  }());
}

// Answers every read on endpoint 1 at once with all it was asked for, as a fast device with plenty to say does.
class ChattyDevice final : public UsbDevice {
 public:
  Outcome control_transfer(uint64_t, ByteView, const CancelFlag&) override { return Bytes{}; }
  Outcome data_transfer(uint32_t, ByteView, uint32_t in_length, const CancelFlag&) override {
    ++reads_;
    return Bytes(in_length, 0x5A);
  }
  int32_t set_configuration(uint8_t) override { return kOk; }
  int32_t set_alt_setting(uint8_t, uint8_t) override { return kOk; }
  int32_t clear_halt(uint8_t) override { return kOk; }
  std::optional<InterfaceState> interface_state() const override {
    return InterfaceState{{0, 0, {2u << 24 | 0x81u << 16 | 512}}};
  }
  size_t reads() const { return reads_.load(); }

 private:
  std::atomic<size_t> reads_ = 0;
};

TEST_F(UsbIpLane, ADesktopThatSubmitsReadsAndNeverTakesTheRepliesIsReadNoFurther) {
  constexpr uint32_t kReads = 400, kReadLength = 1024 * 1024;  // 400 MiB, were every read carried out
  auto [desktop, viewer] = connect(config());
  run([&]() -> Task<int> {
    auto lane = co_await desktop.open_bi();
    EXPECT_TRUE(lane);
    Bytes commands;
    for (uint32_t seqnum = 1; seqnum <= kReads; ++seqnum) append(commands, words({1, seqnum, 0, 1, 1, 0, kReadLength}));
    EXPECT_TRUE(co_await lane->send.write_all(commands));
    auto accepted = co_await viewer.accept_bi();
    EXPECT_TRUE(accepted);

    auto device = std::make_shared<ChattyDevice>();
    const ChattyDevice& chatty = *device;
    auto serve = [](std::shared_ptr<UsbDevice> lent, quic::BiStream& stream) -> Task<void> {
      std::ignore = co_await serve_usbip(std::move(lent), stream.recv, std::move(stream.send));
    };
    SideTask serving(co_await asio::this_coro::executor, serve(device, *accepted));

    // The desktop reads nothing. Wait until the device has been still for a while.
    size_t seen = 0;
    for (auto still_since = Clock::now(); Clock::now() - still_since < std::chrono::milliseconds(500);) {
      co_await sleep_for(std::chrono::milliseconds(20));
      if (chatty.reads() != seen) {
        seen = chatty.reads();
        still_since = Clock::now();
      }
    }
    EXPECT_LT(chatty.reads(), kReads / 2) << "the viewer went on reading the device for a desktop that takes nothing";
    serving.stop();
    co_return 0;
  }());
}

// Two transfers under one number cannot both be in flight: the lending ends rather than let the second take the
// first one's place, where an unlink would no longer reach the first.
TEST_F(UsbIpLane, ASequenceNumberStillInFlightIsRefused) {
  auto [desktop, viewer] = connect(config());
  run([&]() -> Task<int> {
    auto lane = co_await desktop.open_bi();
    EXPECT_TRUE(lane);
    Bytes twice = words({1, 7, 0, 1, 1, 0, 64});  // an IN with nothing to read waits
    append(twice, words({1, 7, 0, 1, 1, 0, 64}));
    EXPECT_TRUE(co_await lane->send.write_all(twice));
    auto accepted = co_await viewer.accept_bi();
    EXPECT_TRUE(accepted);
    std::optional<Result<>> served;
    SideTask serving(co_await asio::this_coro::executor, lend(*accepted, served));
    std::ignore = co_await within(std::chrono::seconds(5), serving.ended());
    EXPECT_EQ(served ? test::outcome(*served) : "still serving",
              "the desktop sent a second request with sequence number 7 while the first ran");
    co_return 0;
  }());
}

// Answers every read on endpoint 1 with all it was asked for, once it is let through; until then each read waits, as
// a device with nothing to say yet does.
class GatedDevice final : public UsbDevice {
 public:
  explicit GatedDevice(bool open) : open_(open) {}
  Outcome control_transfer(uint64_t, ByteView, const CancelFlag&) override { return Bytes{}; }
  Outcome data_transfer(uint32_t, ByteView, uint32_t in_length, const CancelFlag& cancel) override {
    ++reads_;
    std::unique_lock lock(mutex_);
    while (!open_ && !cancel->load()) opened_.wait_for(lock, std::chrono::milliseconds(5));
    if (!open_) return kUnlinked;
    return Bytes(in_length, 0x5A);
  }
  int32_t set_configuration(uint8_t) override { return kOk; }
  int32_t set_alt_setting(uint8_t, uint8_t) override { return kOk; }
  int32_t clear_halt(uint8_t) override { return kOk; }
  std::optional<InterfaceState> interface_state() const override {
    return InterfaceState{{0, 0, {2u << 24 | 0x81u << 16 | 512}}};
  }

  void open() {
    {
      const std::scoped_lock lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  size_t reads() const { return reads_.load(); }  // begun

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_;
  std::atomic<size_t> reads_ = 0;
};

// Runs the runtime alone, a quarter of a second at a time, until one in which it ran at most a few handlers (a QUIC
// timer): the fewest it ran in one, within five seconds. Whatever waits on a timer of its own keeps it busy.
size_t quietest_quarter(asio::io_context& runtime) {
  using std::chrono::steady_clock;
  constexpr size_t kQuiet = 3;
  runtime.restart();
  size_t fewest = std::numeric_limits<size_t>::max();
  for (const auto give_up = steady_clock::now() + std::chrono::seconds(5); steady_clock::now() < give_up;) {
    size_t ran = 0;
    for (const auto until = steady_clock::now() + std::chrono::milliseconds(250); steady_clock::now() < until;) {
      ran += runtime.run_one_until(until);
    }
    fewest = std::min(fewest, ran);
    if (fewest <= kQuiet) break;
  }
  return fewest;
}

// A lending that must wait, for the desktop to take its replies or for the device to take up its requests, waits
// without waking the session's runtime, and goes on as soon as there is room.
TEST_F(UsbIpLane, ALendingWaitsForRoomWithoutWakingAndGoesOnOnceThereIsSome) {
  const struct {
    const char* waits_for;
    bool device_answers;
    uint32_t length;
    uint32_t carried_out;  // before the lending has to wait
    uint32_t reads;
  } cases[] = {
      // 60 MiB of replies: about 20 MB of it in QUIC's windows, and the rest past the 32 MiB that may wait for the
      // lane; the next read waits.
      {"the desktop to take its replies", true, 1024 * 1024, 60, 61},
      // One read waits in the device, 256 wait for it, and the rest wait to be queued.
      {"the device to take up its requests", false, 64, 1, 300},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.waits_for);
    auto [desktop, viewer] = connect(config());
    const auto device = std::make_shared<GatedDevice>(row.device_answers);
    const auto reads = [&](uint32_t first, uint32_t last) {
      Bytes commands;
      for (uint32_t seqnum = first; seqnum <= last; ++seqnum) {
        append(commands, words({1, seqnum, 0, 1, 1, 0, row.length}));
      }
      return commands;
    };
    std::optional<quic::BiStream> lane;
    std::optional<quic::BiStream> lent;
    std::optional<SideTask> serving;
    run([&]() -> Task<int> {
      auto opened = co_await desktop.open_bi();
      EXPECT_TRUE(opened);
      lane.emplace(std::move(*opened));
      EXPECT_TRUE(co_await lane->send.write_all(reads(1, row.carried_out)));
      auto accepted = co_await viewer.accept_bi();
      EXPECT_TRUE(accepted);
      lent.emplace(std::move(*accepted));
      auto serve = [](std::shared_ptr<UsbDevice> device, quic::BiStream& stream) -> Task<void> {
        std::ignore = co_await serve_usbip(std::move(device), stream.recv, std::move(stream.send));
      };
      serving.emplace(co_await asio::this_coro::executor, serve(device, *lent));
      while (device->reads() < row.carried_out) co_await sleep_for(std::chrono::milliseconds(2));
      EXPECT_TRUE(co_await lane->send.write_all(reads(row.carried_out + 1, row.reads)));
      co_return 0;
    }());

    EXPECT_LE(quietest_quarter(runtime_), 3u) << "the lending kept waking the runtime while it waited";
    EXPECT_EQ(device->reads(), row.carried_out) << "the lending did not wait";

    device->open();
    run([&]() -> Task<int> {
      Bytes replies(size_t{row.reads} * (kHeaderSize + row.length));
      EXPECT_TRUE(co_await lane->recv.read_exact(replies)) << "the lending did not go on";
      EXPECT_EQ(device->reads(), row.reads);
      serving->stop();
      co_await serving->ended();
      co_return 0;
    }());
  }
}

}  // namespace
}  // namespace tavrel::usb
