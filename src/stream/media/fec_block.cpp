#include "stream/media/fec_block.hpp"

#include <algorithm>

namespace tavrel::media {

Result<Bytes> reconstruct(const FecParams& params, const ShardSlots& slots, const ReedSolomon* coder) {
  if (!params.possible()) return fail("an impossible block shape: {}", debug_text(params));
  if (slots.size() != params.total_shards()) {
    return fail("expected {} shard slots, got {}", params.total_shards(), slots.size());
  }
  const auto filled =
      static_cast<size_t>(std::ranges::count_if(slots, [](const auto& slot) { return slot.has_value(); }));
  if (filled < params.data_shards) {
    return fail("only {} of {} shards present; need {} to recover", filled, slots.size(), params.data_shards);
  }
  if (params.parity_shards > 0 && coder == nullptr) {
    return fail("reed-solomon init failed: no coder for {}", debug_text(params));
  }
  // The data shards go straight to their places in the payload, and the lost ones are rebuilt there.
  Bytes payload;
  payload.reserve(params.data_shards * params.shard_len);
  for (size_t i = 0; i < params.data_shards; ++i) {
    if (!slots[i]) {
      payload.resize(payload.size() + params.shard_len);
      continue;
    }
    if (slots[i]->size() != params.shard_len) {
      return fail("a shard of {} bytes in a block of {}", slots[i]->size(), params.shard_len);
    }
    payload.insert(payload.end(), slots[i]->begin(), slots[i]->end());
  }
  if (params.parity_shards > 0) TRY(coder->fill_data(slots, payload), "fec reconstruct failed");
  payload.resize(params.payload_len);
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
