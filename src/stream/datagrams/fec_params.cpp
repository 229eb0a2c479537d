#include "stream/datagrams/fec_params.hpp"

#include <format>
#include <limits>

namespace tavrel::datagrams {

bool FecParams::possible() const {
  if (data_shards == 0 || shard_len == 0) return false;
  if (data_shards > kMaxBlockShards || parity_shards > kMaxBlockShards - data_shards) return false;
  // A product too large to hold is large enough.
  if (data_shards > std::numeric_limits<size_t>::max() / shard_len) return true;
  return data_shards * shard_len >= payload_len;
}

std::string debug_text(const FecParams& params) {
  return std::format("FecParams {{ data_shards: {}, parity_shards: {}, shard_len: {}, payload_len: {} }}",
                     params.data_shards, params.parity_shards, params.shard_len, params.payload_len);
}

}  // namespace tavrel::datagrams
