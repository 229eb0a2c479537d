#include <gmock/gmock.h>

#include "redirect/webauthn/window_prompt.hpp"
#include "viewer/window/security_key_notice.hpp"

namespace tavrel::window {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

// What the worker says reaches the window's board: the page a call asks for stays in sight while the authenticators
// ask, whatever the host sends meanwhile, and the newest of that shows once the call is over; a refusal's text is
// a notice like any other.
TEST(SecurityKeyNotice, ThePagesNoticeIsHeldWhileTheAuthenticatorsAskAndLetGoAfter) {
  const Instant start = Clock::now();
  NoticeBoard board;
  const auto slot = std::make_shared<webauthn::PromptSlot>();
  webauthn::WindowPrompt prompt(std::make_shared<lanes::KeyboardFocus>(), slot);
  EXPECT_FALSE(take_security_key_notice(board, *slot, start));

  prompt.hold("The remote desktop's browser asks to sign in to https://bank.example");
  EXPECT_TRUE(take_security_key_notice(board, *slot, start));
  board.show("Receiving b.txt 10%", start + 1s);
  EXPECT_FALSE(take_security_key_notice(board, *slot, start + 30s));
  EXPECT_THAT(board.lines(start + 30s),
              ElementsAre("The remote desktop's browser asks to sign in to https://bank.example"));

  prompt.let_go();
  EXPECT_TRUE(take_security_key_notice(board, *slot, start + 31s));
  EXPECT_THAT(board.lines(start + 31s), ElementsAre("Receiving b.txt 10%"));
  EXPECT_FALSE(take_security_key_notice(board, *slot, start + 32s));

  prompt.show("Refused: the page asked while no window was in front.");
  EXPECT_TRUE(take_security_key_notice(board, *slot, start + 33s));
  board.show("Saved b.txt", start + 34s);
  EXPECT_THAT(board.lines(start + 34s), ElementsAre("Saved b.txt"));
}

}  // namespace
}  // namespace tavrel::window
