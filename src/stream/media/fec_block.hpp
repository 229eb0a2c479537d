#pragma once

#include <optional>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "stream/media/fec_params.hpp"
#include "stream/media/reed_solomon.hpp"

// One FEC block of a frame being assembled, and how it is rebuilt.
namespace tavrel::media {

using ShardSlots = std::vector<std::optional<Bytes>>;

struct FecBlock {
  std::optional<ShardSlots> slots;  // none until the block's first shard
  std::optional<Bytes> decoded;     // the payload, once rebuilt
  FecParams params;                 // the first shard's; later ones must match
  size_t received = 0;              // slots filled while undecoded
};

// The block's payload from its slots, of which at least `data_shards` are filled. `coder` is one for the block's
// shape, or none when the block has no parity; a block that lost no data shard does not use it.
Result<Bytes> reconstruct(const FecParams& params, const ShardSlots& slots, const ReedSolomon* coder);

// Whether each slot of a frame is filled, in block order; a block without slots counts as one empty slot.
std::vector<bool> flatten_slots(const std::vector<FecBlock>& blocks);

}  // namespace tavrel::media
