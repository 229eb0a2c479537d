#include <gmock/gmock.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "redirect/webauthn/window_prompt.hpp"
#include "viewer/window/feature_notices.hpp"

namespace tavrel::window {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

// The features' notices as one pass of the window finds them, in every order they could have come in, and every
// choice of which came: the one of them taken last shows. Between them the choices tell the whole order apart: for
// any two features, the pass that finds just those two shows the later one's notice.
TEST(FeatureNotices, APassTakesTheSecurityKeyThenTheFileThenTheUsbNoticeWhateverOrderTheyCameIn) {
  enum Feature { SecurityKey, File, Usb };  // in the order they are taken
  const std::string texts[] = {"Windows asks for your security key", "Saved b.txt", "Attaching Key to the desktop..."};
  for (const bool held : {false, true}) {
    for (unsigned present = 1; present < 8; ++present) {
      std::vector<Feature> came;
      for (Feature feature : {SecurityKey, File, Usb}) {
        if (present & (1u << feature)) came.push_back(feature);
      }
      const Feature last = came.back();
      do {
        std::string order;
        for (Feature feature : came) order += texts[feature] + "; ";
        SCOPED_TRACE((held ? "held prompt; came: " : "came: ") + order);
        const Instant now = Clock::now();
        NoticeBoard board;
        const auto slot = std::make_shared<webauthn::PromptSlot>();
        webauthn::WindowPrompt prompt(std::make_shared<lanes::KeyboardFocus>(), slot);
        std::optional<std::string> file;
        usb::UsbSession usb;
        for (Feature feature : came) {
          if (feature == SecurityKey) held ? prompt.hold(texts[SecurityKey]) : prompt.show(texts[SecurityKey]);
          if (feature == File) file = texts[File];
          if (feature == Usb) usb.tell_person(texts[Usb]);
        }
        const FileNotice file_notice = [&] { return std::exchange(file, std::nullopt); };

        EXPECT_TRUE(take_feature_notices(board, file_notice, *slot, usb, now));
        const bool holds = held && std::ranges::find(came, SecurityKey) != came.end();
        EXPECT_THAT(board.lines(now), ElementsAre(texts[holds ? SecurityKey : last]));
        EXPECT_FALSE(take_feature_notices(board, file_notice, *slot, usb, now + 1s)) << "something was left to take";
        if (held) {
          // The call is over: what waited behind the prompt shows, the newest of it.
          prompt.let_go();
          EXPECT_EQ(take_feature_notices(board, file_notice, *slot, usb, now + 2s), holds);
          EXPECT_THAT(board.lines(now + 2s), ElementsAre(texts[last]));
        }
      } while (std::ranges::next_permutation(came).found);
    }
  }
}

}  // namespace
}  // namespace tavrel::window
