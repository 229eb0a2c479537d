#pragma once

#include <cstddef>
#include <string>

// The shape of one block of a frame that came as datagrams: equal shards of data, then of parity.
namespace tavrel::datagrams {

// At most this many shards, data and parity together, make a block: the field has 256 elements.
inline constexpr size_t kMaxBlockShards = 256;

struct FecParams {
  size_t data_shards = 0;
  size_t parity_shards = 0;
  size_t shard_len = 0;    // bytes in every shard of the block
  size_t payload_len = 0;  // bytes of the block's payload, before the padding of its last data shard

  size_t total_shards() const { return data_shards + parity_shards; }
  // At least one data shard, at most 256 shards, no empty shard, and room for the payload.
  bool possible() const;

  bool operator==(const FecParams&) const = default;
};

// "FecParams { data_shards: 4, parity_shards: 2, shard_len: 256, payload_len: 1000 }"
std::string debug_text(const FecParams& params);

}  // namespace tavrel::datagrams
