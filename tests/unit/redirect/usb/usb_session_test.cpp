#include <asio/io_context.hpp>
#include <gmock/gmock.h>

#include "redirect/usb/usb_lane_service.hpp"
#include "redirect/usb/usb_session.hpp"

namespace tavrel::usb {
namespace {

TEST(UsbSession, ALendingThatEndsAtOnceIsNotLeftAttached) {
  UsbSession session;
  ASSERT_TRUE(session.enter("1-2", "Stick"));
  EXPECT_FALSE(session.enter("1-2", "Stick"));  // lent already
  session.ended("1-2");                         // the task failed before its handle was kept
  auto task = std::make_shared<int>(0);
  EXPECT_FALSE(session.set_task("1-2", task));
  EXPECT_FALSE(session.is_attached("1-2"));
  EXPECT_EQ(task.use_count(), 1);  // nothing keeps the ended task
}

TEST(UsbSession, GivesEachDeviceBackExactlyOnce) {
  UsbSession session;
  const uint64_t before = session.changes();
  ASSERT_TRUE(session.enter("a", "A"));
  auto task = std::make_shared<int>(0);
  ASSERT_TRUE(session.set_task("a", task));
  std::weak_ptr<void> held = task;
  task.reset();

  EXPECT_TRUE(session.detach("a"));   // the person's detach hands back the task, to stop
  EXPECT_FALSE(session.detach("a"));  // and only once
  session.ended("a");                 // the task's own end then finds nothing
  EXPECT_TRUE(held.expired());
  EXPECT_EQ(session.changes(), before + 2);

  ASSERT_TRUE(session.enter("b", "B"));
  auto other = std::make_shared<int>(0);
  ASSERT_TRUE(session.set_task("b", other));
  held = other;
  other.reset();
  session.reset();  // a new connection stops every lending
  EXPECT_TRUE(held.expired());
  EXPECT_FALSE(session.is_attached("b"));
}

TEST(UsbSession, KeepsNoticesInOrder) {
  UsbSession session;
  session.tell_person("one");
  session.tell_person(end_notice("Stick", LendingEnd::DesktopLetGo));
  EXPECT_EQ(session.next_notice(), "one");
  EXPECT_EQ(session.next_notice(), "The desktop let go of Stick; it is back on this computer.");
  EXPECT_EQ(session.next_notice(), std::nullopt);
  EXPECT_EQ(end_notice("Stick", LendingEnd::Failed, "an endpoint's worker stopped"),
            "Stick was detached: an endpoint's worker stopped");
}

}  // namespace
}  // namespace tavrel::usb

namespace tavrel::usb {
namespace {

TEST(UsbLaneService, RecordsWhatTheHostSaidAndStopsLendingsAtANewConnection) {
  UsbSession session;
  asio::io_context runtime;
  UsbLaneService service(session, runtime.get_executor());
  service.record_allowed_types(std::vector<uint8_t>{5, 200, 9});
  EXPECT_EQ(session.allowed_types(), (std::vector{UsbCategory::MassStorage, UsbCategory::SecurityKey}));
  service.set_host_takes_usb(true);
  EXPECT_TRUE(session.desktop_takes_usb());

  ASSERT_TRUE(session.enter("1-2", "Stick"));
  service.forget_session_lane();
  EXPECT_FALSE(session.is_attached("1-2"));
  EXPECT_FALSE(session.session_lanes());
  EXPECT_FALSE(session.desktop_takes_usb());
  service.record_allowed_types(std::nullopt);
  EXPECT_EQ(session.allowed_types(), std::nullopt);
}

}  // namespace
}  // namespace tavrel::usb
