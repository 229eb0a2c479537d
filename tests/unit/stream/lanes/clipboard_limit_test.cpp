#include "stream/lanes/clipboard_limit.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::lanes {
namespace {

using enum ClipboardDirection;

TEST(ClipboardLimit, ASessionGetsOnlyWhatBothLimitsAllow) {
  const std::tuple<ClipboardLimit, ClipboardLimit, ClipboardLimit> cases[] = {
      {std::nullopt, std::nullopt, std::nullopt},
      {Both, std::nullopt, Both},
      {std::nullopt, None, None},
      {HostToClient, ClientToHost, None},
      {Both, ClientToHost, ClientToHost},
      {HostToClient, Both, HostToClient},
  };
  for (const auto& [setting, ticket, expected] : cases) EXPECT_EQ(intersect(setting, ticket), expected);
}

TEST(ClipboardLimit, StartUpStoresBothLimitsProcessWide) {
  EXPECT_EQ(effective_clipboard_limit(), std::nullopt);  // unset until start-up stores them
  set_setting_clipboard_limit(Both);
  set_ticket_clipboard_limit(HostToClient);
  EXPECT_EQ(setting_clipboard_limit(), Both);
  EXPECT_EQ(effective_clipboard_limit(), HostToClient);
  set_ticket_clipboard_limit(std::nullopt);
  EXPECT_EQ(effective_clipboard_limit(), Both);
}

}  // namespace
}  // namespace tavrel::lanes
