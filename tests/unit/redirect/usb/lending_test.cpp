#include "redirect/usb/lending.hpp"
#include "transport/async/side_task.hpp"
#include "transport/quic/framing.hpp"
#include "unit/redirect/usb/loop_device.hpp"
#include "unit/transport/quic/loopback.hpp"

// MinGW's GCC 14 pairs Asio's coroutine-frame allocation, which falls back to the global operator new, with the
// frame's own operator delete, and calls it a mismatch; the two match by Asio's design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::usb {
namespace {

// What the desktop does once the device has announced itself.
enum class Desktop { Refuses, TakesAndLetsGo, RefusesByPolicy, Silent };

Bytes answer_frame(bool attached, std::string_view reason) {
  Bytes body{static_cast<uint8_t>(attached)};
  quic::CompactWriter(body).text(reason);
  Bytes frame;
  append_be(frame, static_cast<uint32_t>(body.size()));
  append(frame, body);
  return frame;
}

Task<void> desktop_side(quic::Connection& connection, Desktop does, std::optional<Bytes>& announced) {
  auto lane = co_await connection.accept_bi();
  uint8_t tag = 0;
  EXPECT_TRUE(co_await lane->recv.read_exact(std::span(&tag, 1)));
  EXPECT_EQ(tag, 11);
  auto body = co_await quic::read_frame(lane->recv, 4096);
  announced = body ? std::optional(*body) : std::nullopt;
  if (does == Desktop::Silent) {
    co_await sleep_for(std::chrono::milliseconds(300));
    co_return;
  }
  EXPECT_TRUE(co_await lane->send.write_all(answer_frame(does != Desktop::Refuses, "nope")));
  if (does == Desktop::TakesAndLetsGo) {
    EXPECT_TRUE(lane->send.finish());
  }
  if (does == Desktop::RefusesByPolicy) {
    // It reads the device's own descriptor first, as a desktop does, and then refuses what it says.
    Bytes get_descriptor(48, 0);
    for (auto [at, value] : {std::pair{3, 1}, {7, 1}, {15, 1}, {27, 18}, {40, 0x80}, {41, 6}, {43, 1}}) {
      get_descriptor[at] = static_cast<uint8_t>(value);
    }
    EXPECT_TRUE(co_await lane->send.write_all(get_descriptor));
    Bytes reply(48);
    EXPECT_TRUE(co_await lane->recv.read_exact(reply));
    lane->send.reset(kRefusedByPolicy);
  }
  (void)co_await lane->recv.read_to_end(1 << 20);
}

class Lending : public quic::Loopback {
 protected:
  std::vector<std::string> lend(Desktop does) {
    auto [viewer, desktop] = connect(config());
    UsbSession session;
    std::optional<Bytes> announced;
    run([&]() -> Task<int> {
      SideTask host(co_await asio::this_coro::executor, desktop_side(desktop, does, announced));
      UsbAttachRequest request{.id_vendor = 0x1234};
      co_await attach_and_serve("Stick", viewer, OpenedDevice{request, std::make_shared<LoopDevice>()}, session,
                                std::chrono::milliseconds(100));
      co_await host.ended();
      co_return 0;
    }());
    EXPECT_TRUE(announced && announced->size() == 33u);  // no interfaces, no product
    std::vector<std::string> notices;
    while (auto notice = session.next_notice()) notices.push_back(*notice);
    return notices;
  }
};

TEST_F(Lending, TellsThePersonHowEachLendingWent) {
  EXPECT_THAT(lend(Desktop::Refuses), testing::ElementsAre("The desktop did not take Stick: nope"));
  EXPECT_THAT(
      lend(Desktop::TakesAndLetsGo),
      testing::ElementsAre("Stick is attached to the desktop. It is not usable on this computer until you detach it.",
                           "The desktop let go of Stick; it is back on this computer."));
  EXPECT_THAT(lend(Desktop::RefusesByPolicy),
              testing::ElementsAre(testing::StartsWith("Stick is attached"),
                                   "The desktop refused Stick: what the device says about itself is a type your "
                                   "organization has not allowed."));
  EXPECT_THAT(lend(Desktop::Silent), testing::ElementsAre("The desktop did not answer for Stick in 0 seconds."));
}

TEST_F(Lending, ADeviceThatDidNotOpenIsNotAnnounced) {
  auto [viewer, desktop] = connect(config());
  UsbSession session;
  run([&]() -> Task<int> {
    co_await attach_and_serve("Stick", viewer, std::unexpected(std::string("UsbDk could not take the device")),
                              session);
    co_return 0;
  }());
  EXPECT_EQ(session.next_notice(), "Stick was not attached: UsbDk could not take the device");
}

}  // namespace
}  // namespace tavrel::usb
