#include <gmock/gmock.h>

#include "viewer/window/notice_board.hpp"

namespace tavrel::window {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

TEST(NoticeBoard, ANoticeShowsForTwelveSecondsAndANewerOneReplacesIt) {
  const Instant start = Clock::now();
  NoticeBoard board;
  board.show("Receiving a.txt 0%", start);
  board.show("Saved a.txt", start + 1s);
  EXPECT_THAT(board.lines(start + 12s), ElementsAre("Saved a.txt"));
  EXPECT_THAT(board.lines(start + 13s), IsEmpty());
  EXPECT_EQ(board.since(start + 13s), start + 1s);
}

// The security-key notice names the page that a touch signs for: the host's own notices wait behind it, however long
// the call runs, and the newest of them shows once it is over.
TEST(NoticeBoard, AHeldNoticeStaysUntilItsCallIsOverAndWhatCameMeanwhileShowsAfter) {
  const Instant start = Clock::now();
  NoticeBoard board;
  board.show("Saved a.txt", start);
  board.hold("The remote desktop's browser asks to sign in to https://bank.example", start + 1s);
  board.show("Receiving b.txt 10%", start + 2s);
  board.show("It wasn't accepted.", start + 3s);
  EXPECT_THAT(board.lines(start + 60s),
              ElementsAre("The remote desktop's browser asks to sign in to https://bank.example"));
  EXPECT_EQ(board.since(start + 60s), start + 60s) << "a held notice keeps the window drawing";

  EXPECT_TRUE(board.let_go(start + 61s));
  EXPECT_THAT(board.lines(start + 72s), ElementsAre("It wasn't accepted."));
  EXPECT_THAT(board.lines(start + 73s), IsEmpty());
  EXPECT_FALSE(board.let_go(start + 74s)) << "nothing was held";
}

TEST(NoticeBoard, ACallOverWithNothingWaitingLeavesItsNoticeToItsOwnTime) {
  const Instant start = Clock::now();
  NoticeBoard board;
  board.hold("asks to sign in", start);
  board.hold("asks to register", start + 1s);  // the next call's
  EXPECT_TRUE(board.let_go(start + 2s));
  EXPECT_THAT(board.lines(start + 12s), ElementsAre("asks to register"));
  EXPECT_THAT(board.lines(start + 13s), IsEmpty());
  board.show("Saved a.txt", start + 14s);
  EXPECT_THAT(board.lines(start + 14s), ElementsAre("Saved a.txt"));
}

}  // namespace
}  // namespace tavrel::window
