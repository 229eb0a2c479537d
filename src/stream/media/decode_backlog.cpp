#include "stream/media/decode_backlog.hpp"

#include "stream/media/decode_thread.hpp"

namespace tavrel::media {

Handed DecodeBacklog::hand(wire::EncodedPacket packet, Instant now, DecodeChannel& channel) {
  if (waiting_.empty()) {
    switch (channel.offer(packet)) {
      case Offer::Sent:
        return {.fate = Handed::Fate::Sent};
      case Offer::Closed:
        return {.fate = Handed::Fate::Closed};
      case Offer::Full:
        break;
    }
  }
  Handed handed{.fate = Handed::Fate::Held, .found_full = true};
  if (!waiting_.empty() && now - waiting_.front().since >= kBacklogLimit) {
    handed.behind = true;
    handed.queue = waiting_.size();
    handed.dropped = waiting_.size() + (packet.keyframe ? 0 : 1);
    // A keyframe repairs its own monitor; any other monitor whose inter-coded packets go needs one too.
    const auto spoils = [&](const wire::EncodedPacket& lost) {
      return !is_intra_only(lost.codec) && !(packet.keyframe && lost.monitor_id == packet.monitor_id);
    };
    for (const auto& lost : waiting_) {
      if (!handed.spoiled && spoils(lost.packet)) handed.spoiled = {lost.packet.monitor_id, lost.packet.codec};
    }
    if (!packet.keyframe && !is_intra_only(packet.codec)) handed.spoiled = {packet.monitor_id, packet.codec};
    waiting_.clear();
    if (!packet.keyframe) {
      handed.fate = Handed::Fate::Dropped;
      return handed;
    }
  }
  waiting_.push_back({std::move(packet), now});
  return handed;
}

bool DecodeBacklog::feed(DecodeChannel& channel) {
  if (waiting_.empty()) return true;
  switch (channel.offer(waiting_.front().packet)) {
    case Offer::Sent:
      waiting_.pop_front();
      return true;
    case Offer::Full:
      return true;
    case Offer::Closed:
      return false;
  }
  return false;
}

}  // namespace tavrel::media
