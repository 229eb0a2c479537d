#pragma once

#include <atomic>
#include <cstdint>

#include "stream/link/link_stats.hpp"

// What every datagram task of one session shares: how far any of them got, and their running counters, which the
// loop reads for its statistics line. Made once per session; any thread.
namespace tavrel::datagrams {

struct DatagramCounterBlock {
  // Added to across the tasks of a session and never zeroed: the loop's line prints their changes.
  std::atomic<uint64_t> shards = 0;
  std::atomic<uint64_t> frames = 0;
  std::atomic<uint64_t> frames_skipped = 0;
  std::atomic<uint64_t> frames_unseen = 0;
  std::atomic<uint64_t> audio_datagrams = 0;
  std::atomic<uint64_t> shards_refused = 0;
  // The current task's reassembly counters, overwritten after every shard.
  std::atomic<uint64_t> frames_abandoned = 0;
  std::atomic<uint64_t> shards_missing = 0;
  std::atomic<uint64_t> shards_expected = 0;
  std::atomic<uint64_t> late_shards = 0;
};

struct DatagramShared {
  // One more than the highest frame id that any task has seen; 0 while none has.
  std::atomic<uint64_t> frame_id_floor = 0;
  DatagramCounterBlock counters;

  link::DatagramDelivery delivery() const {
    return {.shards = counters.shards.load(),
            .frames = counters.frames.load(),
            .frames_skipped = counters.frames_skipped.load(),
            .frames_unseen = counters.frames_unseen.load(),
            .audio_datagrams = counters.audio_datagrams.load(),
            .shards_refused = counters.shards_refused.load()};
  }
};

// Raises `cell` to `value` unless it already holds more.
inline void raise_to(std::atomic<uint64_t>& cell, uint64_t value) {
  uint64_t seen = cell.load();
  while (seen < value && !cell.compare_exchange_weak(seen, value)) {
  }
}

}  // namespace tavrel::datagrams
