#include "viewer/window/one_to_one_plan.hpp"

#include <algorithm>
#include <format>
#include <numeric>
#include <tuple>

namespace tavrel::window {

std::vector<PlanEntry> plan_one_to_one(const std::vector<HostScreen>& host, const std::vector<LocalOrigin>& local) {
  std::vector<size_t> host_order(host.size());
  std::iota(host_order.begin(), host_order.end(), 0);
  std::ranges::stable_sort(host_order, {},
                           [&](size_t i) { return std::tuple{host[i].origin_x, host[i].origin_y, host[i].monitor}; });
  std::vector<size_t> local_order(local.size());
  std::iota(local_order.begin(), local_order.end(), 0);
  std::ranges::stable_sort(local_order, {}, [&](size_t i) { return std::tuple{local[i].x, local[i].y}; });

  std::vector<PlanEntry> plan(host.size());
  for (size_t rank = 0; rank < host_order.size(); ++rank) {
    const size_t at = host_order[rank];
    plan[at].monitor = host[at].monitor;
    if (rank < local_order.size()) plan[at].display = local_order[rank];
  }
  return plan;
}

std::string plan_text(const std::vector<PlanEntry>& plan) {
  std::string text = "[";
  for (const PlanEntry& entry : plan) {
    if (text.size() > 1) text += ", ";
    text += entry.display ? std::format("{}:{}", entry.monitor, *entry.display) : std::format("{}:none", entry.monitor);
  }
  return text + "]";
}

}  // namespace tavrel::window
