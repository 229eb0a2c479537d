#include "stream/datagrams/datagram_receiver.hpp"

#include "common/base/log.hpp"
#include "stream/datagrams/shard.hpp"
#include "stream/wire/message_codec.hpp"

namespace tavrel::datagrams {

namespace {

constexpr log::Target kLog{"vesk_media::pipeline"};

enum class DatagramKind : uint8_t { VideoShard = 1, Audio = 2 };

// Delivery waits for no more than two frames behind a missing one.
constexpr size_t kSkipWhenWaiting = 3;

}  // namespace

void apply_frame_floor(uint64_t floor, std::optional<uint64_t>& highest_seen, std::optional<uint64_t>& expect,
                       WaitingFrames& waiting) {
  if (floor == 0) return;
  const uint64_t seen = floor - 1;
  if (highest_seen && *highest_seen >= seen) return;
  highest_seen = seen;
  if (!expect || *expect > seen) return;
  expect.reset();
  waiting.erase(waiting.begin(), waiting.upper_bound(seen));
}

std::pair<std::optional<wire::AudioPacket>, wire::AudioPacket> audio_datagram_in_order(wire::AudioDatagram datagram) {
  return {std::move(datagram.previous), std::move(datagram.current)};
}

DatagramReceiver::DatagramReceiver(std::shared_ptr<DatagramShared> shared, std::shared_ptr<link::LinkShared> link,
                                   std::shared_ptr<const ReaderShared> stream)
    : shared_(std::move(shared)), link_(std::move(link)), stream_(std::move(stream)) {}

void DatagramReceiver::on_datagram(ByteView datagram, std::vector<wire::MediaHostToClient>& out) {
  owner_.check();
  if (datagram.empty()) return;
  const ByteView body = datagram.subspan(1);
  switch (static_cast<DatagramKind>(datagram.front())) {
    case DatagramKind::VideoShard:
      on_shard(body, out);
      return;
    case DatagramKind::Audio:
      on_audio(body, out);
      return;
  }
  // Any other kind is ignored: a later host may send more.
}

// The packets keep slices of the body, so it is copied into storage of its own, as a shard's bytes are.
void DatagramReceiver::on_audio(ByteView body, std::vector<wire::MediaHostToClient>& out) {
  auto datagram = wire::decode_audio_datagram(SharedBytes(Bytes(body.begin(), body.end())));
  if (!datagram) {
    kLog.debug("audio datagram did not decode", {{"error", datagram.error()}});
    return;
  }
  ++shared_->counters.audio_datagrams;
  auto [previous, current] = audio_datagram_in_order(std::move(*datagram));
  if (previous) out.emplace_back(std::move(*previous));
  out.emplace_back(std::move(current));
}

void DatagramReceiver::on_shard(ByteView body, std::vector<wire::MediaHostToClient>& out) {
  auto shard = parse_shard(body);
  if (!shard) return;  // refused without a word: the counters of a well-formed stream say what was lost
  ++shared_->counters.shards;
  const uint64_t frame_id = shard->frame_id;
  note_frame_id(frame_id);
  auto frame = assembler_.push(std::move(*shard));
  publish();
  if (frame) on_frame(frame_id, std::move(*frame), out);
}

void DatagramReceiver::note_frame_id(uint64_t frame_id) {
  apply_frame_floor(shared_->frame_id_floor.load(), highest_seen_, expect_, waiting_);
  raise_to(shared_->frame_id_floor, frame_id == UINT64_MAX ? frame_id : frame_id + 1);
  if (highest_seen_ && *highest_seen_ + 1 < frame_id) shared_->counters.frames_unseen += frame_id - *highest_seen_ - 1;
  highest_seen_ = std::max(highest_seen_.value_or(frame_id), frame_id);
}

void DatagramReceiver::publish() {
  const link::DatagramCounters& counts = assembler_.stats().counters();
  DatagramCounterBlock& block = shared_->counters;
  block.frames_abandoned = counts.abandoned;
  block.shards_missing = counts.missing;
  block.shards_expected = counts.expected;
  block.late_shards = counts.late_shards;
  block.shards_refused += assembler_.refused() - refused_published_;
  refused_published_ = assembler_.refused();
  link_->store_datagram_counters(counts, assembler_.take_longest_run());
  link_->store_delivery(shared_->delivery());
}

void DatagramReceiver::on_frame(uint64_t frame_id, Bytes bytes, std::vector<wire::MediaHostToClient>& out) {
  ++shared_->counters.frames;
  auto packet = wire::decode_video_packet(SharedBytes(std::move(bytes)));
  if (!packet) {
    kLog.warn("reassembled frame did not decode", {{"error", packet.error()}});
    return;
  }
  const uint64_t stream_pts_ms = stream_->stream_pts_ms.load();
  if (packet->pts_ms <= stream_pts_ms) {
    kLog.trace("datagram frame is older than the stream has already delivered",
               {{"pts_ms", packet->pts_ms}, {"stream_pts_ms", stream_pts_ms}});
    return;
  }
  if (expect_ && frame_id < *expect_) {
    kLog.trace("datagram frame arrived after its slot", {{"frame_id", frame_id}, {"expect", *expect_}});
    return;
  }
  if (!expect_) expect_ = frame_id;
  waiting_.insert_or_assign(frame_id, std::move(*packet));
  if (waiting_.size() >= kSkipWhenWaiting) skip_gap();
  while (expect_) {
    auto next = waiting_.find(*expect_);
    if (next == waiting_.end()) break;
    out.emplace_back(std::move(next->second));
    waiting_.erase(next);
    ++*expect_;
  }
}

void DatagramReceiver::skip_gap() {
  const uint64_t first = waiting_.begin()->first;
  const uint64_t from = *expect_;
  if (first > from) {
    shared_->counters.frames_skipped += first - from;
    kLog.debug("datagram frame never completed; skipping the gap", {{"skipped_from", from}, {"resumed_at", first}});
  }
  expect_ = first;
}

}  // namespace tavrel::datagrams
