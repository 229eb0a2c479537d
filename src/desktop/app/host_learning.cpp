#include "desktop/app/host_learning.hpp"

#include <algorithm>

namespace tavrel::app {

std::vector<portal::HostReport> HostLearning::to_write(
    const std::vector<RunningReport>& running, const std::map<std::string, settings::Connection, std::less<>>& saved,
    Instant now) const {
  if (retry_at_ && now < *retry_at_) return {};
  std::vector<portal::HostReport> reports;
  for (const RunningReport& report : running) {
    if (done_.contains({report.pid, report.connection_id, report.host})) continue;
    reports.emplace_back(report.connection_id, report.host);
  }
  return portal::keep_new_host_ids(std::move(reports), saved);
}

void HostLearning::written(const std::vector<RunningReport>& running, const std::vector<portal::HostReport>& reports,
                           bool succeeded, Instant now) {
  if (!succeeded) {
    retry_at_ = now + retry_after_;
    retry_after_ = std::min(retry_after_ * 2, kLongestRetry);
    return;
  }
  retry_at_.reset();
  retry_after_ = kFirstRetry;
  for (const RunningReport& report : running) {
    if (std::ranges::contains(reports, portal::HostReport{report.connection_id, report.host})) {
      done_.insert({report.pid, report.connection_id, report.host});
    }
  }
}

}  // namespace tavrel::app
