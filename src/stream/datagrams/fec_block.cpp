#include "stream/datagrams/fec_block.hpp"

#include <algorithm>
#include <format>
#include <optional>

#include "common/base/panic.hpp"

namespace tavrel::datagrams {

// The checks run once on the way: the shards are counted only when a block cannot be rebuilt, and a block with parity
// leaves the lengths to the coder, which reads every data shard that came. A small block's repair is a few hundred
// nanoseconds, and going over the slots twice beforehand cost it a tenth of that.
Result<Bytes> repair(const FecParams& params, const ShardSlots& slots, ReedSolomon* coder, Bytes into) {
  if (!params.possible()) return fail("an impossible block shape: {}", debug_text(params));
  if (slots.size() != params.total_shards()) {
    return fail("expected {} shard slots, got {}", params.total_shards(), slots.size());
  }
  const auto too_few = [&]() -> std::optional<Error> {
    const auto filled =
        static_cast<size_t>(std::ranges::count_if(slots, [](const auto& slot) { return slot.has_value(); }));
    if (filled >= params.data_shards) return std::nullopt;
    return Error(
        std::format("only {} of {} shards present; need {} to recover", filled, slots.size(), params.data_shards));
  };
  if (params.parity_shards == 0 || coder == nullptr) {
    if (auto error = too_few()) return fail(std::move(*error));
    if (params.parity_shards > 0) return fail("reed-solomon init failed: no coder for {}", debug_text(params));
    for (size_t i = 0; i < params.data_shards; ++i) {  // every data shard is there, as counted above
      if (slots[i]->size() != params.shard_len) {
        return fail("a shard of {} bytes in a block of {}", slots[i]->size(), params.shard_len);
      }
    }
    into.clear();
    return into;
  }
  if (auto repaired = coder->repair(slots, params.shard_len, into); !repaired) {
    if (auto error = too_few()) return fail(std::move(*error));
    return fail(std::move(repaired).error().context("fec reconstruct failed"));
  }
  return into;
}

void append_payload(Bytes& out, const FecParams& params, const ShardSlots& slots, ByteView repaired) {
  size_t left = params.payload_len;
  size_t next_repaired = 0;
  for (size_t i = 0; i < params.data_shards && left > 0; ++i) {
    const size_t count = std::min(left, params.shard_len);
    if (slots[i]) {
      append(out, ByteView(*slots[i]).first(count));
    } else {
      ensure(repaired.size() >= (next_repaired + 1) * params.shard_len, "reconstruct fills every data shard");
      append(out, repaired.subspan(next_repaired++ * params.shard_len, count));
    }
    left -= count;
  }
}

Result<Bytes> reconstruct(const FecParams& params, const ShardSlots& slots, ReedSolomon* coder) {
  const Bytes repaired = TRY(repair(params, slots, coder));
  Bytes payload;
  payload.reserve(params.payload_len);
  append_payload(payload, params, slots, repaired);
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

}  // namespace tavrel::datagrams
