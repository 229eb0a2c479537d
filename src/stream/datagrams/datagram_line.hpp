#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "stream/datagrams/datagram_counters.hpp"
#include "stream/link/link_stats.hpp"

// The datagram receivers' share of the loop's statistics line: what changed since the line was last written.
// On the session's task.
namespace tavrel::datagrams {

struct DatagramFigures {
  uint64_t shards_rx = 0;
  uint64_t frames_done = 0;
  uint64_t frames_gone = 0;        // skipped by in-order delivery
  uint64_t frames_missing = 0;     // of which not one shard arrived
  uint64_t frames_lost = 0;        // given up by the reassembly
  std::string shard_loss = "0/0";  // missing/expected shard slots
  uint64_t shard_late = 0;
};

class DatagramLine {
 public:
  DatagramLine(std::shared_ptr<const DatagramShared> shared, std::shared_ptr<const link::LinkShared> link)
      : shared_(std::move(shared)), link_(std::move(link)) {}

  DatagramFigures take();

 private:
  std::shared_ptr<const DatagramShared> shared_;
  std::shared_ptr<const link::LinkShared> link_;
  link::DatagramDelivery delivery_before_;
  link::DatagramCounters counters_before_;
};

}  // namespace tavrel::datagrams
