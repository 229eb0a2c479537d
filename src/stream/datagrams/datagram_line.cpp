#include "stream/datagrams/datagram_line.hpp"

#include <format>

namespace tavrel::datagrams {

namespace {

// A counter may start again from 0 when a receiver on a new connection takes over.
uint64_t change(uint64_t now, uint64_t before) { return now > before ? now - before : 0; }

}  // namespace

DatagramFigures DatagramLine::take() {
  const link::DatagramDelivery delivery = shared_->delivery();
  const link::DatagramCounters counters = link_->latest().datagrams;
  const DatagramFigures figures{
      .shards_rx = change(delivery.shards, delivery_before_.shards),
      .frames_done = change(delivery.frames, delivery_before_.frames),
      .frames_gone = change(delivery.frames_skipped, delivery_before_.frames_skipped),
      .frames_missing = change(delivery.frames_unseen, delivery_before_.frames_unseen),
      .frames_lost = change(counters.abandoned, counters_before_.abandoned),
      .shard_loss = std::format("{}/{}", change(counters.missing, counters_before_.missing),
                                change(counters.expected, counters_before_.expected)),
      .shard_late = change(counters.late_shards, counters_before_.late_shards),
  };
  delivery_before_ = delivery;
  counters_before_ = counters;
  return figures;
}

}  // namespace tavrel::datagrams
