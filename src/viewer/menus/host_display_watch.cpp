#include "viewer/menus/host_display_watch.hpp"

#include <algorithm>
#include <format>

#include "common/base/log.hpp"

namespace tavrel::menus {
namespace {

constexpr log::Target kLog{"vesk_client"};

}  // namespace

std::optional<std::string> HostDisplayWatch::look(const std::vector<wire::MonitorInfo>& monitors) {
  owner_.check();
  std::vector<Seen> now;
  now.reserve(monitors.size());
  for (const wire::MonitorInfo& each : monitors) now.push_back({each.monitor_id, each.width, each.height});
  if (now == last_) return std::nullopt;
  std::optional<std::string> notice;
  if (!now.empty() && !last_.empty()) {
    const auto changed =
        std::ranges::find_if(now, [&](const Seen& seen) { return std::ranges::find(last_, seen) == last_.end(); });
    if (changed != now.end()) {
      notice = std::format("HOST DISPLAY {} CHANGED TO {}x{} - reconnect if the picture looks wrong",
                           changed->monitor + 1, changed->width, changed->height);
      kLog.info("session: the host display changed size", {{"notice", *notice}});
    }
  }
  last_ = std::move(now);
  return notice;
}

}  // namespace tavrel::menus
