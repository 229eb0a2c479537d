#include "stream/link/link_stats.hpp"

#include <algorithm>
#include <utility>

#include "common/base/enum_table.hpp"

namespace tavrel::link {

std::string_view link_class_name(LinkClass link_class) {
  constexpr EnumTable<LinkClass> names({"Unknown", "Clean", "Congested", "Lossy"});
  return names[link_class];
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

void LinkShared::store_delivery(const DatagramDelivery& delivery) {
  const std::scoped_lock lock(mutex_);
  if (!stats_) stats_.emplace();
  stats_->delivery = delivery;
}

void LinkShared::store_echo_rtt(uint32_t rtt_ms) {
  const std::scoped_lock lock(mutex_);
  if (!stats_) stats_.emplace();
  stats_->echo_rtt_ms = rtt_ms;
}

void LinkShared::store_report(const ReportedLink& report) {
  const std::scoped_lock lock(mutex_);
  if (!stats_) stats_.emplace();
  stats_->loss = report.loss;
  stats_->goodput_kbps = report.goodput_kbps;
  stats_->rtt_ms = report.rtt_ms;
  stats_->rtt_floor_ms = report.rtt_floor_ms;
  stats_->link_class = report.link_class;
}

void LinkShared::store_audio(const AudioLinkStats& audio) {
  const std::scoped_lock lock(mutex_);
  if (!stats_) stats_.emplace();
  stats_->audio = audio;
}

uint32_t LinkShared::take_burst_max() {
  const std::scoped_lock lock(mutex_);
  return std::exchange(burst_max_since_report_, 0);
}

LinkStats latest_link_stats(const LinkShared& shared) { return shared.latest(); }

}  // namespace tavrel::link
