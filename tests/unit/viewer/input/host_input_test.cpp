#include <gmock/gmock.h>

#include "unit/viewer/input/host_record.hpp"
#include "viewer/input/host_input.hpp"

namespace tavrel::input {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

wire::Key key(uint32_t code, bool down) { return {code, down}; }
wire::ButtonChanged button(wire::MouseButton which, bool down) { return {which, down}; }

TEST(HostInput, ReleasesEverythingTheHostHoldsLatestFirst) {
  HostRecord host;
  HostInput input(host.sender());
  input.send(key(0x1D, true));
  input.send(key(0x1E, true));
  input.send(key(0x1E, true));  // a repeat holds it once
  input.send(button(wire::LeftButton{}, true));
  input.send(button(wire::OtherButton{2}, true));
  input.send(button(wire::OtherButton{1}, false));  // never down: nothing to remember
  input.send(wire::PointerMoved{5, 6, 0});
  host.take();

  input.release_all();
  EXPECT_THAT(host.take(), ElementsAre("1e up", "1d up", "other 2 up", "left up"));
  input.release_all();
  EXPECT_THAT(host.take(), IsEmpty());
}

TEST(HostInput, KeysReleasedByThePersonAreNotReleasedAgain) {
  HostRecord host;
  HostInput input(host.sender());
  input.send(key(0x1E, true));
  input.send(key(0x1E, false));
  input.send(key(0x31, false));  // a shortcut's release goes to the host though its press did not
  EXPECT_THAT(host.take(), ElementsAre("1e down", "1e up", "31 up"));
  input.release_all();
  EXPECT_THAT(host.take(), IsEmpty());
  EXPECT_THAT(input.keys_down(), IsEmpty());
}

TEST(HostInput, AReleaseTheFullQueueRefusedIsSentWhenThereIsRoom) {
  HostRecord host;
  HostInput input(host.sender());
  input.send(key(0x1D, true));
  input.send(key(0x1E, true));
  host.take();

  host.answer = Delivery::Refused;
  input.send(key(0x1E, false));
  EXPECT_TRUE(input.owes_releases());
  input.retry();  // still full

  host.answer = Delivery::Sent;
  input.retry();
  // The refusal leaves the host's keyboard in doubt, so Control goes up too, though it is still held here.
  EXPECT_THAT(host.take(), ElementsAre("1e up", "1d up"));
  EXPECT_FALSE(input.owes_releases());
}

TEST(HostInput, HoldsPressesBackWhileReleasesAreOwed) {
  HostRecord host;
  HostInput input(host.sender());
  input.send(key(0x1E, true));
  host.answer = Delivery::Refused;
  input.send(wire::PointerMoved{1, 1, 0});
  host.answer = Delivery::Sent;
  // The first send after room appears carries the owed release before it.
  input.send(key(0x30, true));
  EXPECT_THAT(host.take(), ElementsAre("1e down", "1e up", "30 down"));

  host.answer = Delivery::Refused;
  input.release_all();
  input.send(key(0x1F, true));  // cannot deliver the release: the press must wait as well
  EXPECT_THAT(host.take(), IsEmpty());
  EXPECT_THAT(input.keys_down(), ElementsAre(0x30u));
}

TEST(HostInput, ARefusedPressLeavesNothingToRelease) {
  HostRecord host;
  HostInput input(host.sender());
  host.answer = Delivery::Refused;
  input.send(key(0x1E, true));
  host.answer = Delivery::Sent;
  EXPECT_FALSE(input.owes_releases());
  input.release_all();
  EXPECT_THAT(host.take(), IsEmpty());
}

TEST(HostInput, WithoutASessionNoHostHoldsAnything) {
  HostRecord host;
  HostInput input(host.sender());
  input.send(key(0x1E, true));
  host.take();
  host.answer = Delivery::NoSession;
  input.send(key(0x1F, true));
  host.answer = Delivery::Sent;
  input.release_all();  // a later session's host never saw that press
  EXPECT_THAT(host.take(), IsEmpty());
  EXPECT_FALSE(input.owes_releases());
}

}  // namespace
}  // namespace tavrel::input
