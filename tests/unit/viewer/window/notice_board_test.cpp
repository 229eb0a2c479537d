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

// A notice may carry a host's text: a held one as much as one that shows, or one that waits, is held to its cap.
TEST(NoticeBoard, EveryNoticeIsCutToItsCap) {
  const Instant start = Clock::now();
  const std::string page = "The remote desktop's browser asks to sign in to https://" + std::string(100'000, 'a');
  NoticeBoard board;
  board.hold(page, start);
  ASSERT_EQ(board.lines(start).size(), 1u);
  EXPECT_LT(board.lines(start)[0].size(), NoticeBoard::kLongest + 40);
  EXPECT_TRUE(board.lines(start)[0].starts_with("The remote desktop's browser asks to sign in to https://aaa"));
  board.show(std::string(5'000, 'b'), start + 1s);  // waits behind the held one
  board.let_go(start + 2s);
  EXPECT_LT(board.lines(start + 2s)[0].size(), NoticeBoard::kLongest + 40);
  board.show(std::string(5'000, 'c'), start + 3s);
  EXPECT_LT(board.lines(start + 3s)[0].size(), NoticeBoard::kLongest + 40);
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
