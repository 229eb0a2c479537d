#pragma once

#include <cstdint>
#include <vector>

#include "stream/link/link_stats.hpp"

// The reassembly's loss statistics: how many shard slots were empty when their frame was accounted, in how long
// runs, and how many frames were given up. Every counter only grows.
namespace tavrel::link {

class BurstStats {
 public:
  // A completed frame: the empty slots after its last filled one do not count. Answers its longest run.
  uint32_t record(const std::vector<bool>& filled);
  // A frame given up: every slot counts, trailing empty ones too.
  uint32_t record_abandoned(const std::vector<bool>& filled);
  void count_late() { ++counts_.late_shards; }

  const DatagramCounters& counters() const { return counts_; }

 private:
  uint32_t account(const std::vector<bool>& filled, size_t len);

  DatagramCounters counts_;
};

}  // namespace tavrel::link
