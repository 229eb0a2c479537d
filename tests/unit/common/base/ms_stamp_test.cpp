#include <gtest/gtest.h>

#include <concepts>
#include <cstdint>
#include <limits>

#include "common/base/ms_stamp.hpp"

namespace tavrel {
namespace {

// The session's clock and the wall clock are told apart by the type alone.
static_assert(!std::is_convertible_v<UnixMs, SessionMs> && !std::is_convertible_v<SessionMs, UnixMs>);
static_assert(!std::is_convertible_v<uint64_t, SessionMs> && !std::is_convertible_v<uint64_t, UnixMs>);
static_assert(!std::equality_comparable_with<SessionMs, UnixMs>);

TEST(MsStamp, SpansHoldAtTheEndsOfTheRange) {
  constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();
  EXPECT_EQ(SessionMs(1'500).ms_since(SessionMs(1'000)), 500u);
  EXPECT_EQ(SessionMs(1'000).ms_since(SessionMs(1'500)), 0u);  // an earlier stamp is no span, not a wrapped one
  EXPECT_EQ(SessionMs(1'000).plus_ms(250), SessionMs(1'250));
  EXPECT_EQ(SessionMs(kMost - 1).plus_ms(5), SessionMs(kMost));
  EXPECT_LT(UnixMs(1), UnixMs(2));
}

}  // namespace
}  // namespace tavrel
