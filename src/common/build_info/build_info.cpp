#include "common/build_info/build_info.hpp"

#include <chrono>
#include <format>

#include "common/base/log.hpp"

namespace tavrel::build_info {
namespace {

constexpr log::Target kLog{"vesk_build_info"};

}  // namespace

std::optional<std::string> time_text(int64_t unix_seconds) {
  using namespace std::chrono;
  // Past these the four-digit year would not hold.
  constexpr int64_t kEarliest = sys_days(year(0) / January / 1).time_since_epoch().count() * 86'400;
  constexpr int64_t kLatest = sys_days(year(10'000) / January / 1).time_since_epoch().count() * 86'400 - 1;
  if (unix_seconds == 0 || unix_seconds < kEarliest || unix_seconds > kLatest) return std::nullopt;
  return std::format("{:%Y-%m-%dT%H:%M:%S}Z", sys_seconds(seconds(unix_seconds)));
}

std::string BuildInfo::to_text() const {
  const auto date = time_text(commit_date);
  return std::format("v{} {}{} {}", version, commit, date ? std::format(" ({})", *date) : "", profile());
}

std::string BuildInfo::build_id() const { return std::format("vesk/{}/{}", commit, commit_date); }

void log_banner(std::string_view program, const BuildInfo& build) {
  const std::string date = time_text(build.commit_date).value_or("unknown");
  kLog.info("build", {{"program", program},
                      {"version", build.version},
                      {"commit", build.commit},
                      {"commit_date", date},
                      {"profile", build.profile()}});
}

}  // namespace tavrel::build_info
