#include "stream/sound/jitter_buffer.hpp"

#include "common/base/panic.hpp"

namespace tavrel::sound {

PushOutcome JitterBuffer::push(wire::AudioPacket packet) {
  owner_.check();
  // Late and duplicate packets still tell the format: a lost one is concealed in the host's latest.
  last_format_ = AudioFormatSeen{.sample_rate = packet.sample_rate, .channels = packet.channels};
  if (next_seq_ && packet.seq < *next_seq_) {
    ++counters_.late;
    return PushOutcome::Late;
  }
  if (packets_.contains(packet.seq)) {
    ++counters_.duplicates;
    return PushOutcome::Duplicate;
  }
  const uint64_t seq = packet.seq;
  packets_.emplace(seq, std::move(packet));
  ++counters_.stored;
  while (packets_.size() > kMaxHeld) packets_.erase(std::prev(packets_.end()));
  return PushOutcome::Stored;
}

PopOutcome JitterBuffer::pop() {
  owner_.check();
  if (packets_.size() < depth_) return NotReady{};
  if (!next_seq_) next_seq_ = packets_.begin()->first;
  if (auto found = packets_.find(*next_seq_); found != packets_.end()) {
    NextPacket next{std::move(found->second)};
    packets_.erase(found);
    ++*next_seq_;
    misses_ = 0;
    return next;
  }
  if (misses_ >= kMissesBeforeResync) {
    // Play-out jumps to the oldest held packet; what lies between is neither played nor concealed.
    next_seq_ = packets_.begin()->first;
    misses_ = 0;
    ++counters_.resyncs;
    PopOutcome resumed = pop();
    ensure(std::holds_alternative<NextPacket>(resumed), "a resync resumes at a held packet");
    return resumed;
  }
  if (!last_format_) return NotReady{};
  LostPacket lost{.follower = std::nullopt, .format = *last_format_};
  if (auto follower = packets_.find(*next_seq_ + 1); follower != packets_.end()) lost.follower = follower->second;
  ++*next_seq_;
  ++misses_;
  ++counters_.lost;
  return lost;
}

std::vector<wire::AudioPacket> JitterBuffer::drain() {
  owner_.check();
  std::vector<wire::AudioPacket> held;
  held.reserve(packets_.size());
  for (auto& [seq, packet] : packets_) held.push_back(std::move(packet));
  packets_.clear();
  next_seq_.reset();
  misses_ = 0;
  return held;
}

}  // namespace tavrel::sound
