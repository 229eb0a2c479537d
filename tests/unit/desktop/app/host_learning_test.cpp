#include <gmock/gmock.h>

#include "desktop/app/host_learning.hpp"

namespace tavrel::app {
namespace {

using Saved = std::map<std::string, settings::Connection, std::less<>>;
using Reports = std::vector<portal::HostReport>;

Saved saved_with(std::optional<std::string> host_id) {
  return {{"c1", settings::Connection{.id = "c1", .host_id = std::move(host_id)}}};
}

TEST(HostLearning, TwoSessionsOfOneEntryOnDifferentHostsWriteOnce) {
  HostLearning learning;
  const Instant t0{};
  const std::vector<RunningReport> running{{10, "c1", "host-a"}, {11, "c1", "host-b"}};
  Saved saved = saved_with(std::nullopt);
  const Reports first = learning.to_write(running, saved, t0);
  EXPECT_EQ(first, (Reports{{"c1", "host-a"}, {"c1", "host-b"}}));
  learning.written(running, first, true, t0);
  saved = saved_with("host-b");  // the later report won
  EXPECT_TRUE(learning.to_write(running, saved, t0 + 1s).empty());
  EXPECT_TRUE(learning.to_write(running, saved, t0 + 1h).empty());
  // A new session that reaches the other machine is news again.
  const std::vector<RunningReport> later{{12, "c1", "host-a"}};
  EXPECT_EQ(learning.to_write(later, saved, t0 + 2h), (Reports{{"c1", "host-a"}}));
}

TEST(HostLearning, AFailingWriteIsTriedAgainAfterAGrowingPause) {
  HostLearning learning;
  const std::vector<RunningReport> running{{10, "c1", "host-a"}};
  const Saved saved = saved_with(std::nullopt);
  Instant now{};
  Duration pause = HostLearning::kFirstRetry;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const Reports due = learning.to_write(running, saved, now);
    ASSERT_EQ(due.size(), 1u) << attempt;
    learning.written(running, due, false, now);
    EXPECT_TRUE(learning.to_write(running, saved, now + pause - 1ms).empty()) << attempt;
    now += pause;
    pause = std::min(pause * 2, HostLearning::kLongestRetry);
  }
  learning.written(running, learning.to_write(running, saved, now), true, now);
  EXPECT_TRUE(learning.to_write(running, saved, now).empty());
}

}  // namespace
}  // namespace tavrel::app
