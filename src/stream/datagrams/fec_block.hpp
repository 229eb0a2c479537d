#pragma once

#include <optional>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "stream/datagrams/fec_params.hpp"
#include "stream/datagrams/reed_solomon.hpp"

// One FEC block of a frame being assembled, and how it is rebuilt. Repairing writes only the data shards that were
// lost; the frame's bytes are then copied once from the shards as they arrived and as they were rebuilt.
namespace tavrel::datagrams {

using ShardSlots = std::vector<std::optional<Bytes>>;

struct FecBlock {
  std::optional<ShardSlots> slots;  // none until the block's first shard
  std::optional<Bytes> repaired;    // once rebuilt: its lost data shards, one after another in slot order
  FecParams params;                 // the first shard's; later ones must match
  size_t received = 0;              // slots filled while undecoded
};

// The block's lost data shards, one after another in slot order, rebuilt from its slots, of which at least
// `data_shards` are filled; written over `into`, usually the memory of a block that was handed out. `coder` is one for
// the block's shape, or none when the block has no parity; a block that lost no data shard does not use it.
Result<Bytes> repair(const FecParams& params, const ShardSlots& slots, ReedSolomon* coder, Bytes into = {});

// Appends the block's payload to `out`: its data shards, from the slots or from what `repair` rebuilt, cut to
// `payload_len`.
void append_payload(Bytes& out, const FecParams& params, const ShardSlots& slots, ByteView repaired);

// The block's payload from its slots: `repair`, then `append_payload`.
Result<Bytes> reconstruct(const FecParams& params, const ShardSlots& slots, ReedSolomon* coder);

// Whether each slot of a frame is filled, in block order; a block without slots counts as one empty slot.
std::vector<bool> flatten_slots(const std::vector<FecBlock>& blocks);

}  // namespace tavrel::datagrams
