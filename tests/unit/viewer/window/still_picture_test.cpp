#include <gmock/gmock.h>

#include "viewer/window/still_picture.hpp"

namespace tavrel::window {
namespace {

using namespace std::chrono_literals;

const std::vector<std::string> kNoLines;

TEST(StillPicture, AWindowWhoseOnlyPictureWasDrawnDrawsItAgainOnceASecond) {
  // A still desktop: the monitor's one picture is drawn as its window shows, and the system may drop it unseen.
  const Instant start = Clock::now();
  StillPicture still;
  still.drawn(start, kNoLines);
  EXPECT_FALSE(still.due(start + 999ms, kNoLines));
  EXPECT_TRUE(still.due(start + 1s, kNoLines));
  still.drawn(start + 1s, kNoLines);
  EXPECT_FALSE(still.due(start + 1500ms, kNoLines)) << "drawn again, it waits another second";
  EXPECT_TRUE(still.due(start + 2s, kNoLines));
}

TEST(StillPicture, APaintANewSizeOrNewLinesDrawTheLastPictureAtOnce) {
  const Instant start = Clock::now();
  StillPicture still;
  still.drawn(start, kNoLines);
  still.lost();
  EXPECT_TRUE(still.due(start + 1ms, kNoLines));
  still.drawn(start + 1ms, kNoLines);
  EXPECT_FALSE(still.due(start + 2ms, kNoLines)) << "drawn once for the paint";

  const std::vector<std::string> notice{"A NOTICE"};
  EXPECT_TRUE(still.due(start + 2ms, notice)) << "a notice begins";
  still.drawn(start + 2ms, notice);
  EXPECT_FALSE(still.due(start + 3ms, notice));
  EXPECT_TRUE(still.due(start + 3ms, kNoLines)) << "the notice ends";
}

TEST(StillPicture, NothingIsDrawnAgainBeforeAPictureOrAfterThePresenterWasMadeAgain) {
  const Instant start = Clock::now();
  StillPicture still;
  still.lost();
  EXPECT_FALSE(still.due(start + 5s, kNoLines)) << "no picture yet";
  still.drawn(start, kNoLines);
  still.forget();
  EXPECT_FALSE(still.due(start + 5s, {"A NOTICE"}));
}

}  // namespace
}  // namespace tavrel::window
