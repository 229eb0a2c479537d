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
  for (const auto& [person, ticket, expected] : cases) {
    EXPECT_EQ((ClipboardLimits{.ticket = ticket, .person = person}.effective()), expected);
  }
}

}  // namespace
}  // namespace tavrel::lanes
