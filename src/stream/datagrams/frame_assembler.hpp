#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/thread_owner.hpp"
#include "stream/datagrams/fec_block.hpp"
#include "stream/datagrams/reed_solomon.hpp"
#include "stream/datagrams/shard.hpp"
#include "stream/link/burst_stats.hpp"

// Collects the shards of the frames in flight, rebuilds each block once enough of it is there, hands out a frame's
// bytes when all its blocks are rebuilt, and gives up frames that have fallen too far behind. What a frame may hold
// is capped, whatever its shards claim. Owned by the datagram task.
namespace tavrel::datagrams {

// The shard bytes that one frame, and all the frames in flight, may hold.
inline constexpr size_t kMaxFrameShardBytes = 32 * 1024 * 1024;
inline constexpr size_t kMaxHeldShardBytes = 64 * 1024 * 1024;

class FrameAssembler {
 public:
  // Frames more than `window` ids behind the newest are given up; 0 counts as 1.
  explicit FrameAssembler(uint64_t window) : window_(window == 0 ? 1 : window) {}

  // The frame's bytes when this shard completed it.
  std::optional<Bytes> push(Shard shard);

  const link::BurstStats& stats() const {
    owner_.check();
    return stats_;
  }
  uint32_t take_longest_run() {
    owner_.check();
    return std::exchange(longest_run_since_report_, 0);
  }
  uint64_t refused() const {
    owner_.check();
    return refused_;
  }  // shards that did not fit the caps
  size_t held_bytes() const {
    owner_.check();
    return held_bytes_;
  }

 private:
  struct PendingFrame {
    std::vector<FecBlock> blocks;
    size_t done = 0;
    size_t bytes = 0;
  };

  bool is_done(uint64_t frame_id) const { return last_done_ && frame_id <= *last_done_; }
  void drop_late(uint64_t frame_id);
  void evict_stale();
  void release(const PendingFrame& frame);
  bool room_for(const PendingFrame& frame, size_t len) const;
  void try_decode(FecBlock& block, PendingFrame& frame);
  ReedSolomon* coder_for(const FecParams& params);
  Bytes complete(uint64_t frame_id);
  void keep_spares(std::vector<FecBlock>& blocks);

  uint64_t window_;
  uint64_t newest_ = 0;
  std::optional<uint64_t> last_done_;
  std::deque<uint64_t> recent_abandoned_;  // at most 64
  std::unordered_map<uint64_t, PendingFrame> pending_;
  std::map<std::pair<size_t, size_t>, ReedSolomon> coders_;  // by (data, parity); a few shapes in practice
  std::vector<Bytes> spare_repairs_;  // the memory of rebuilt shards whose frame is gone, for the next repairs
  link::BurstStats stats_;
  uint32_t longest_run_since_report_ = 0;
  uint64_t refused_ = 0;
  size_t held_bytes_ = 0;
  ThreadOwner owner_{"FrameAssembler"};
};

}  // namespace tavrel::datagrams
