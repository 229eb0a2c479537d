#include "stream/link/burst_stats.hpp"

#include <algorithm>

namespace tavrel::link {

uint32_t BurstStats::account(const std::vector<bool>& filled, size_t len) {
  ++counts_.frames;
  counts_.expected += len;
  uint32_t longest = 0;
  uint32_t run = 0;
  const auto close_run = [&] {
    if (run == 0) return;
    ++counts_.runs;
    counts_.lost_in_runs += run;
    longest = std::max(longest, run);
    run = 0;
  };
  for (size_t i = 0; i < len; ++i) {
    if (filled[i]) {
      close_run();
    } else {
      ++counts_.missing;
      ++run;
    }
  }
  close_run();
  counts_.longest_run = std::max(counts_.longest_run, longest);
  return longest;
}

uint32_t BurstStats::record(const std::vector<bool>& filled) {
  const auto last = std::ranges::find(filled.rbegin(), filled.rend(), true);
  return account(filled, static_cast<size_t>(filled.rend() - last));
}

uint32_t BurstStats::record_abandoned(const std::vector<bool>& filled) {
  ++counts_.abandoned;
  return account(filled, filled.size());
}

}  // namespace tavrel::link
