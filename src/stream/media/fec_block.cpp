#include "stream/media/fec_block.hpp"

#include <algorithm>

#include "common/base/panic.hpp"

namespace tavrel::media {

Result<Bytes> reconstruct(const FecParams& params, ShardSlots slots, const ReedSolomon* coder) {
  if (!params.possible()) return fail("an impossible block shape: {}", debug_text(params));
  if (slots.size() != params.total_shards()) {
    return fail("expected {} shard slots, got {}", params.total_shards(), slots.size());
  }
  const auto filled =
      static_cast<size_t>(std::ranges::count_if(slots, [](const auto& slot) { return slot.has_value(); }));
  if (filled < params.data_shards) {
    return fail("only {} of {} shards present; need {} to recover", filled, slots.size(), params.data_shards);
  }
  if (params.parity_shards > 0) {
    if (coder == nullptr) return fail("reed-solomon init failed: no coder for {}", debug_text(params));
    TRY(coder->fill_data(slots), "fec reconstruct failed");
  }
  Bytes payload;
  payload.reserve(params.payload_len);
  for (size_t i = 0; i < params.data_shards; ++i) {
    ensure(slots[i].has_value(), "reconstruct fills every data shard");
    const size_t take = std::min(slots[i]->size(), params.payload_len - payload.size());
    payload.insert(payload.end(), slots[i]->begin(), slots[i]->begin() + static_cast<ptrdiff_t>(take));
  }
  return payload;
}

std::vector<bool> flatten_slots(const std::vector<FecBlock>& blocks) {
  std::vector<bool> flat;
  for (const FecBlock& block : blocks) {
    if (!block.slots) {
      flat.push_back(false);
      continue;
    }
    for (const auto& slot : *block.slots) flat.push_back(slot.has_value());
  }
  return flat;
}

}  // namespace tavrel::media
