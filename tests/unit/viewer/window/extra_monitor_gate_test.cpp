#include <gtest/gtest.h>

#include "viewer/window/extra_monitor_gate.hpp"

namespace tavrel::window {
namespace {

using std::chrono::milliseconds;
using Monitors = std::vector<uint16_t>;

const Instant kStart{std::chrono::seconds(100)};

TEST(ExtraMonitorGate, OpensOneWindowPerFurtherMonitorUpToThree) {
  struct Case {
    Monitors streamed, open, expected;
  };
  for (const Case& c : {Case{{0}, {}, {}}, Case{{0, 2}, {}, {2}}, Case{{0, 1, 2, 3}, {1}, {2, 3}},
                        Case{{1}, {}, {}},  // one stream alone is the session window's business
                        Case{{0, 1, 2, 3, 4, 5}, {}, {1, 2, 3}}}) {
    ExtraMonitorGate gate;
    EXPECT_EQ(gate.plan(c.streamed, c.open, kStart).open, c.expected);
  }
}

// A fifth monitor is told about once, not in every batch that finds it still streaming.
TEST(ExtraMonitorGate, WarnsOnceAboutEachMonitorBeyondTheLimit) {
  ExtraMonitorGate gate;
  const Monitors streamed{0, 1, 2, 3, 4, 5};
  const Monitors open{1, 2, 3};
  EXPECT_EQ(gate.plan(streamed, open, kStart).over_limit, 4);
  EXPECT_EQ(gate.plan(streamed, open, kStart + milliseconds(8)).over_limit, std::nullopt);
  EXPECT_EQ(gate.plan(streamed, Monitors{1, 2, 5}, kStart + milliseconds(16)).over_limit, 3);
}

// A window that could not be made is tried again once a second, not in every batch.
TEST(ExtraMonitorGate, RetriesAFailedWindowAfterASecond) {
  ExtraMonitorGate gate;
  const Monitors streamed{0, 1, 2};
  gate.failed(1, kStart);
  EXPECT_EQ(gate.plan(streamed, Monitors{}, kStart + milliseconds(500)).open, Monitors{2});
  EXPECT_EQ(gate.plan(streamed, Monitors{2}, kStart + milliseconds(1000)).open, Monitors{1});
}

TEST(ExtraMonitorGate, AWindowThePersonClosedStaysClosed) {
  ExtraMonitorGate gate;
  gate.closed_by_person(1);
  EXPECT_EQ(gate.plan(Monitors{0, 1, 2}, Monitors{}, kStart).open, Monitors{2});
  EXPECT_TRUE(gate.closed(1));
}

// Pictures wait only for a window that is open or may still open; the others' are let go.
TEST(ExtraMonitorGate, SaysWhichMonitorsWillNeverShow) {
  ExtraMonitorGate gate;
  gate.closed_by_person(2);
  gate.failed(5, kStart);  // tried again in a second
  struct Case {
    uint16_t monitor;
    Monitors open;
    bool shows;
  };
  for (const Case& c : {Case{0, {1, 3, 4}, true}, Case{1, {1, 3, 4}, true}, Case{2, {}, false}, Case{5, {1}, true},
                        Case{6, {1, 3, 4}, false}, Case{6, {1, 3}, true}}) {
    EXPECT_EQ(gate.may_show(c.monitor, c.open), c.shows) << c.monitor;
  }
}

}  // namespace
}  // namespace tavrel::window
