#include "stream/media/link_stats.hpp"

#include <algorithm>
#include <utility>

namespace tavrel::media {

std::string_view link_class_name(LinkClass link_class) {
  constexpr std::string_view names[] = {"Unknown", "Clean", "Congested", "Lossy"};
  return names[static_cast<size_t>(link_class)];
}

LinkStats LinkShared::latest() const {
  const std::scoped_lock lock(mutex_);
  return stats_.value_or(LinkStats{});
}

void LinkShared::store(const LinkStats& stats) {
  const std::scoped_lock lock(mutex_);
  stats_ = stats;
}

void LinkShared::store_datagram_counters(const DatagramCounters& counters, uint32_t longest_burst) {
  const std::scoped_lock lock(mutex_);
  if (!stats_) stats_.emplace();
  stats_->datagrams = counters;
  burst_max_since_report_ = std::max(burst_max_since_report_, longest_burst);
}

uint32_t LinkShared::take_burst_max() {
  const std::scoped_lock lock(mutex_);
  return std::exchange(burst_max_since_report_, 0);
}

LinkStats latest_link_stats(const LinkShared& shared) { return shared.latest(); }

}  // namespace tavrel::media
