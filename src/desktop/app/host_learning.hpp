#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/base/time.hpp"
#include "common/settings/settings.hpp"
#include "desktop/portal/saved_entries.hpp"

// Saved connections learn which machine they reach from the sessions that run them. Each running session's report
// is written once: two sessions of one entry that reached different machines would otherwise take turns rewriting
// the settings file every frame. A write that fails is tried again after a pause that grows, because a locked file
// holds the window for seconds. A plain object of the window's thread.
namespace tavrel::app {

struct RunningReport {
  uint32_t pid = 0;  // of the viewer
  std::string connection_id;
  std::string host;
};

class HostLearning {
 public:
  static constexpr Duration kFirstRetry = 1s;
  static constexpr Duration kLongestRetry = 60s;

  // The reports to write now, in order: new to the saved connections, not yet written for that session, and no
  // retry pending.
  std::vector<portal::HostReport> to_write(const std::vector<RunningReport>& running,
                                           const std::map<std::string, settings::Connection, std::less<>>& saved,
                                           Instant now) const;
  // How the write of what to_write() gave went.
  void written(const std::vector<RunningReport>& running, const std::vector<portal::HostReport>& reports,
               bool succeeded, Instant now);

 private:
  std::set<std::tuple<uint32_t, std::string, std::string>> done_;
  std::optional<Instant> retry_at_;
  Duration retry_after_ = kFirstRetry;
};

}  // namespace tavrel::app
