#include "stream/datagrams/frame_assembler.hpp"

#include <algorithm>

namespace tavrel::datagrams {

namespace {

constexpr size_t kRecentAbandoned = 64;
constexpr size_t kCoderShapes = 8;
// Enough for the blocks of the three frames in flight to repair without asking the heap.
constexpr size_t kSpareRepairs = 16;

}  // namespace

std::optional<Bytes> FrameAssembler::push(Shard shard) {
  owner_.check();
  const uint64_t id = shard.frame_id;
  if (is_done(id)) {
    drop_late(id);
    return std::nullopt;
  }
  if (!shard.params.possible() || shard.block_index >= shard.block_count ||
      shard.index >= shard.params.total_shards()) {
    return std::nullopt;
  }
  newest_ = std::max(newest_, id);
  evict_stale();
  if (is_done(id)) {  // its own frame was just given up
    drop_late(id);
    return std::nullopt;
  }

  auto found = pending_.find(id);
  if (found == pending_.end()) {
    found = pending_.emplace(id, PendingFrame{.blocks = std::vector<FecBlock>(shard.block_count)}).first;
  }
  PendingFrame& frame = found->second;
  if (frame.blocks.size() != shard.block_count) return std::nullopt;
  FecBlock& block = frame.blocks[shard.block_index];
  if (!block.slots) {
    block.slots.emplace(shard.params.total_shards());
    block.params = shard.params;
  }
  if (block.params != shard.params) return std::nullopt;
  auto& slot = (*block.slots)[shard.index];
  if (slot) {  // a duplicate; an undecoded block tries again below
    if (block.repaired) return std::nullopt;
  } else {
    if (!room_for(frame, shard.bytes.size())) {
      ++refused_;
      return std::nullopt;
    }
    frame.bytes += shard.bytes.size();
    held_bytes_ += shard.bytes.size();
    slot = std::move(shard.bytes);
    if (block.repaired) return std::nullopt;  // kept for the statistics only
    ++block.received;
  }
  if (block.received >= block.params.data_shards) try_decode(block, frame);
  if (frame.done < frame.blocks.size()) return std::nullopt;
  return complete(id);
}

void FrameAssembler::drop_late(uint64_t frame_id) {
  if (std::ranges::find(recent_abandoned_, frame_id) != recent_abandoned_.end()) stats_.count_late();
}

bool FrameAssembler::room_for(const PendingFrame& frame, size_t len) const {
  return frame.bytes + len <= kMaxFrameShardBytes && held_bytes_ + len <= kMaxHeldShardBytes;
}

void FrameAssembler::try_decode(FecBlock& block, PendingFrame& frame) {
  ReedSolomon* coder = block.params.parity_shards > 0 ? coder_for(block.params) : nullptr;
  if (block.params.parity_shards > 0 && coder == nullptr) return;
  Bytes into;
  if (!spare_repairs_.empty()) {
    into = std::move(spare_repairs_.back());
    spare_repairs_.pop_back();
  }
  auto repaired = repair(block.params, *block.slots, coder, std::move(into));
  if (!repaired) return;  // the next shard for this block tries again
  block.repaired = std::move(*repaired);
  ++frame.done;
}

ReedSolomon* FrameAssembler::coder_for(const FecParams& params) {
  const std::pair shape{params.data_shards, params.parity_shards};
  if (const auto found = coders_.find(shape); found != coders_.end()) return &found->second;
  auto coder = ReedSolomon::create(params.data_shards, params.parity_shards);
  if (!coder) return nullptr;
  if (coders_.size() >= kCoderShapes) coders_.clear();  // a host that keeps changing shape pays for it
  return &coders_.emplace(shape, std::move(*coder)).first->second;
}

void FrameAssembler::release(const PendingFrame& frame) { held_bytes_ -= frame.bytes; }

Bytes FrameAssembler::complete(uint64_t frame_id) {
  auto node = pending_.extract(frame_id);
  PendingFrame& frame = node.mapped();
  release(frame);
  last_done_ = std::max(last_done_.value_or(frame_id), frame_id);
  longest_run_since_report_ = std::max(longest_run_since_report_, stats_.record(flatten_slots(frame.blocks)));
  size_t total = 0;
  for (const FecBlock& block : frame.blocks) total += block.params.payload_len;
  Bytes bytes;
  bytes.reserve(total);
  for (const FecBlock& block : frame.blocks) append_payload(bytes, block.params, *block.slots, *block.repaired);
  keep_spares(frame.blocks);
  return bytes;
}

void FrameAssembler::keep_spares(std::vector<FecBlock>& blocks) {
  for (FecBlock& block : blocks) {
    if (spare_repairs_.size() == kSpareRepairs) return;
    if (block.repaired && block.repaired->capacity() > 0) spare_repairs_.push_back(std::move(*block.repaired));
  }
}

void FrameAssembler::evict_stale() {
  const uint64_t threshold = window_ > newest_ ? 0 : newest_ - window_;
  std::vector<uint64_t> stale;
  for (const auto& [id, frame] : pending_) {
    if (id < threshold) stale.push_back(id);
  }
  for (const uint64_t id : stale) {
    PendingFrame& frame = pending_.at(id);
    release(frame);
    keep_spares(frame.blocks);
    longest_run_since_report_ =
        std::max(longest_run_since_report_, stats_.record_abandoned(flatten_slots(frame.blocks)));
    pending_.erase(id);
    if (recent_abandoned_.size() == kRecentAbandoned) recent_abandoned_.pop_front();
    recent_abandoned_.push_back(id);
    last_done_ = std::max(last_done_.value_or(id), id);
  }
}

}  // namespace tavrel::datagrams
