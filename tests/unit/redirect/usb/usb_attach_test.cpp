#include <gmock/gmock.h>

#include "redirect/usb/usb_attach.hpp"
#include "transport/async/deadline.hpp"
#include "transport/async/side_task.hpp"
#include "transport/quic/framing.hpp"
#include "unit/redirect/usb/loop_device.hpp"
#include "unit/transport/quic/loopback.hpp"

// See lending_test.cpp: Asio's frame allocation and GCC 14 disagree in name only.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::usb {
namespace {

UsbDeviceEntry entry(UsbEntryState state, std::string key = "1-2") {
  return {state, std::move(key), "Stick [1234:abcd]", 0x1234, 0xABCD};
}

struct World {
  std::vector<std::string> clipboard;
  bool clipboard_takes = true;
  bool supported = true;
  int opens = 0;
  AttachWorld get() {
    return {
        .usb_support = [this]() -> std::expected<void, std::string> {
          if (supported) return {};
          return std::unexpected(std::string("no support"));
        },
        .open = [this](const std::string&, uint16_t, uint16_t, std::string name) -> OpenResult {
          ++opens;
          EXPECT_EQ(name, "Stick");
          return OpenedDevice{UsbAttachRequest{.product = name}, std::make_shared<LoopDevice>()};
        },
        .write_clipboard =
            [this](const std::string& text) {
              clipboard.push_back(text);
              return clipboard_takes;
            },
    };
  }
};

TEST(ChooseDevice, ExplainsEveryDeviceThatCannotGo) {
  UsbSession session;
  World world;
  const DeviceListSnapshot snapshot{
      3,
      {entry(StaysHere{"stays on this computer"}, "a"), entry(NotAllowed{UsbCategory::Hid}, "b"),
       entry(ShareOff{}, "c"), entry(DesktopTakesNoUsb{}, "d"), entry(Attached{}, "e"),
       entry(Available{UsbCategory::MassStorage}, "f")}};
  struct Case {
    std::string key, text;
  };
  for (const auto& [key, text] : {
           Case{"gone", "That USB device is no longer plugged in."},
           Case{"a", "Stick [1234:abcd] is not sent to the desktop: stays on this computer."},
           Case{"b",
                "Your organization has not allowed Stick [1234:abcd] on this desktop. Its details are on the "
                "clipboard to send to your administrator."},
           Case{"c", "Stick [1234:abcd] is not offered: Share USB Devices is off for this desktop (Devices, USB)."},
           Case{"d",
                "Stick [1234:abcd] cannot be attached: this desktop does not have USB devices turned on. Ask "
                "your administrator."},
           Case{"e", "Stick [1234:abcd] is not attached."},  // its lending ended after the menu was built
           Case{"f", "Stick [1234:abcd] cannot be attached: no desktop that takes USB devices is connected."},
       }) {
    EXPECT_EQ(choose_device(key, snapshot, session, world.get()), text) << key;
  }
  EXPECT_THAT(world.clipboard,
              testing::ElementsAre("USB device: Stick [1234:abcd] | type: Input devices | vendor ID 1234 | product ID "
                                   "abcd"));
  world.clipboard_takes = false;  // another program holds the clipboard
  EXPECT_EQ(choose_device("b", snapshot, session, world.get()),
            "Your organization has not allowed Stick [1234:abcd] on this desktop. Its details, to send to your "
            "administrator, could not be put on the clipboard: USB device: Stick [1234:abcd] | type: Input devices | "
            "vendor ID 1234 | product ID abcd");
  world.supported = false;
  EXPECT_EQ(choose_device("f", snapshot, session, world.get()), "no support");
  EXPECT_EQ(world.opens, 0);
  EXPECT_FALSE(session.is_attached("f"));
  EXPECT_EQ(session.next_notice(), std::nullopt);
}

TEST(ChooseDevice, ShortLabelsLoseOnlyTheBracketedIds) {
  EXPECT_EQ(short_label("Disk [x] [0781:5567]"), "Disk [x]");
  EXPECT_EQ(short_label("Disk"), "Disk");
}

Task<void> desktop_takes(quic::Connection& connection, bool lets_go) {
  auto lane = co_await connection.accept_bi();
  uint8_t tag = 0;
  EXPECT_TRUE(co_await lane->recv.read_exact(std::span(&tag, 1)));
  (void)co_await quic::read_frame(lane->recv, 4096);
  Bytes frame = {0, 0, 0, 9, 1};  // attached, and an empty reason (its u64 length)
  frame.resize(13);
  EXPECT_TRUE(co_await lane->send.write_all(frame));
  if (lets_go) {
    EXPECT_TRUE(lane->send.finish());
  }
  (void)co_await lane->recv.read_to_end(1 << 20);
}

class Attaching : public quic::Loopback {
 protected:
  // Attaches "f" and waits for the lending to be under way; then `after` runs on the runtime.
  std::vector<std::string> lend(bool desktop_lets_go, std::function<void(UsbSession&)> after) {
    auto [viewer, desktop] = connect(config());
    UsbSession session;
    World world;
    run([&]() -> Task<int> {
      const Executor executor = co_await asio::this_coro::executor;
      SideTask host(executor, desktop_takes(desktop, desktop_lets_go));
      session.set_session_lanes(UsbSession::Lanes{viewer, executor});
      const DeviceListSnapshot snapshot{1, {entry(Available{UsbCategory::MassStorage}, "f")}};
      EXPECT_EQ(choose_device("f", snapshot, session, world.get()), "Attaching Stick [1234:abcd] to the desktop...");
      EXPECT_TRUE(session.is_attached("f"));
      for (int i = 0; i < 200 && session.is_attached("f") && !session.changes(); ++i) {
        co_await sleep_for(std::chrono::milliseconds(5));
      }
      for (int i = 0; i < 400 && !desktop_lets_go && world.opens == 0; ++i)
        co_await sleep_for(std::chrono::milliseconds(5));
      co_await sleep_for(std::chrono::milliseconds(100));
      after(session);
      if (!desktop_lets_go) host.stop();
      co_await host.ended();
      for (int i = 0; i < 200 && session.is_attached("f"); ++i) co_await sleep_for(std::chrono::milliseconds(5));
      co_await sleep_for(std::chrono::milliseconds(50));
      co_return 0;
    }());
    EXPECT_FALSE(session.is_attached("f"));
    std::vector<std::string> notices;
    while (auto notice = session.next_notice()) notices.push_back(*notice);
    return notices;
  }
};

TEST_F(Attaching, TheDesktopsFinishGivesTheDeviceBackOnce) {
  EXPECT_THAT(lend(true, [](UsbSession&) {}),
              testing::ElementsAre(testing::StartsWith("Stick [1234:abcd] is attached to the desktop."),
                                   "The desktop let go of Stick [1234:abcd]; it is back on this computer."));
}

TEST_F(Attaching, DetachingGivesTheDeviceBackOnceWithoutANoticeFromTheLending) {
  std::string detached;
  const auto notices = lend(false, [&](UsbSession& session) {
    detached = detach("f", "Stick [1234:abcd]", session);
    EXPECT_EQ(detach("f", "Stick [1234:abcd]", session), "Stick [1234:abcd] is not attached.");
  });
  EXPECT_EQ(detached, "Stick [1234:abcd] is detached and back on this computer.");
  EXPECT_THAT(notices, testing::ElementsAre(testing::StartsWith("Stick [1234:abcd] is attached to the desktop.")));
}

}  // namespace
}  // namespace tavrel::usb
