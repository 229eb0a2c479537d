#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "viewer/input/pen.hpp"

namespace tavrel::input {
namespace {

using wire::PenPhase;

MappedPen at(PenPhase phase, uint8_t buttons = 0, std::optional<uint16_t> pressure = 30000) {
  return {.monitor = 1, .x = 100, .y = 200, .phase = phase, .pressure = pressure, .buttons = buttons};
}

// What the host receives, one word per event: pen phases, "move" for a pointer, buttons as "left+" and "left-".
std::vector<std::string> words(const std::vector<wire::InputEvent>& events) {
  std::vector<std::string> out;
  for (const auto& event : events) {
    if (const auto* pen = std::get_if<wire::Pen>(&event)) {
      static constexpr const char* kPhases[] = {"hover", "down", "move", "up", "away"};
      out.push_back(std::string("pen-") + kPhases[static_cast<int>(pen->phase)] + (pen->pressure == 0 ? "(0)" : ""));
    } else if (std::holds_alternative<wire::PointerMoved>(event)) {
      out.push_back("move");
    } else if (const auto* button = std::get_if<wire::ButtonChanged>(&event)) {
      out.push_back(std::string(std::holds_alternative<wire::RightButton>(button->button) ? "right" : "left") +
                    (button->down ? "+" : "-"));
    }
  }
  return out;
}

std::vector<std::string> feed(PenState& state, std::initializer_list<MappedPen> samples) {
  std::vector<std::string> out;
  for (const MappedPen& sample : samples) {
    for (auto& word : words(pen_to_input(state, sample))) out.push_back(std::move(word));
  }
  return out;
}

PenState reading_pens() { return {.host_reads_pens = true}; }

TEST(Pen, TheHostSeesOneDownBeforeContactAndOneUpAfterIt) {
  PenState state = reading_pens();
  EXPECT_THAT(feed(state, {at(PenPhase::Move), at(PenPhase::Down), at(PenPhase::Move), at(PenPhase::Hover),
                           at(PenPhase::Hover), at(PenPhase::Away)}),
              testing::ElementsAre("pen-down", "pen-move", "pen-move", "pen-up", "pen-hover", "pen-away"));
  EXPECT_TRUE(state.as_pen);
}

TEST(Pen, AsAMouseTheBarrelPressesTheRightButtonAndItsReleaseFollowsThePress) {
  PenState state;  // the host has not said it reads pens
  EXPECT_THAT(feed(state, {at(PenPhase::Hover), at(PenPhase::Down, kPenBarrel), at(PenPhase::Move), at(PenPhase::Up),
                           at(PenPhase::Down), at(PenPhase::Away)}),
              testing::ElementsAre("move", "move", "right+", "move", "move", "right-", "move", "left+", "left-"));
  EXPECT_FALSE(state.as_pen);
}

// Pen as Mouse turned on mid-stroke waits for the lift; the pen then leaves the host before the mouse takes over.
TEST(Pen, ChangingToAMouseWaitsForTheLift) {
  PenState state = reading_pens();
  (void)feed(state, {at(PenPhase::Down)});
  state.pen_as_mouse = true;
  EXPECT_THAT(feed(state, {at(PenPhase::Move), at(PenPhase::Up)}), testing::ElementsAre("pen-move", "pen-up"));
  EXPECT_THAT(feed(state, {at(PenPhase::Hover)}), testing::ElementsAre("pen-away(0)", "move"));
  EXPECT_FALSE(state.as_pen);
  // And back: a button the pen held as a mouse is let go first.
  (void)feed(state, {at(PenPhase::Down), at(PenPhase::Up)});
  (void)feed(state, {at(PenPhase::Down)});
  state.pen_as_mouse = false;
  (void)feed(state, {at(PenPhase::Hover)});
  EXPECT_THAT(feed(state, {at(PenPhase::Hover)}), testing::ElementsAre("pen-hover"));
}

TEST(Pen, AHostThatStopsReadingPensGetsAMouseAtOnce) {
  PenState state = reading_pens();
  (void)feed(state, {at(PenPhase::Hover)});
  state.host_reads_pens = false;  // a new session that has not said so yet
  EXPECT_THAT(feed(state, {at(PenPhase::Hover)}), testing::ElementsAre("move"));
}

TEST(Pen, PressureAndTiltComeOnTheHostsScale) {
  struct Case {
    uint32_t reported;
    uint16_t sent;
  };
  for (const Case& c : {Case{0, 0}, Case{512, 32768}, Case{1024, 65535}, Case{4000, 65535}}) {
    EXPECT_EQ(scale_pressure(c.reported), c.sent) << c.reported;
  }
  EXPECT_EQ(clamp_tilt(-120), -90);
  EXPECT_EQ(clamp_tilt(45), 45);
}

TEST(PenQueue, DropsItsOldestQuarterWhenFull) {
  PenQueue queue;
  for (size_t i = 0; i < PenQueue::kLimit + 1; ++i) queue.push({.x = static_cast<double>(i)});
  const std::vector<PenSample> taken = queue.take();
  ASSERT_EQ(taken.size(), PenQueue::kLimit - PenQueue::kTrim + 1);
  EXPECT_EQ(taken.front().x, static_cast<double>(PenQueue::kTrim));
  EXPECT_TRUE(queue.take().empty());
}

}  // namespace
}  // namespace tavrel::input
