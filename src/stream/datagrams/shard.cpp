#include "stream/datagrams/shard.hpp"

namespace tavrel::datagrams {

namespace {

// Where each field sits, counted from the byte after the kind byte.
struct HeaderAt {
  static constexpr size_t frame_id = 0;
  static constexpr size_t block_index = 8;
  static constexpr size_t block_count = 9;
  static constexpr size_t data_shards = 10;
  static constexpr size_t parity_shards = 12;
  static constexpr size_t index = 14;
  static constexpr size_t payload_len = 16;
};

}  // namespace

Result<Shard> parse_shard(ByteView datagram) {
  if (datagram.size() < kShardHeaderLen) {
    return fail("shard datagram too short: {} < {}", datagram.size(), kShardHeaderLen);
  }
  const uint8_t* header = datagram.data();
  Shard shard{
      .frame_id = load_be<uint64_t>(header + HeaderAt::frame_id),
      .block_index = header[HeaderAt::block_index],
      .block_count = header[HeaderAt::block_count],
      .params = {.data_shards = load_be<uint16_t>(header + HeaderAt::data_shards),
                 .parity_shards = load_be<uint16_t>(header + HeaderAt::parity_shards),
                 .shard_len = datagram.size() - kShardHeaderLen,
                 .payload_len = load_be<uint32_t>(header + HeaderAt::payload_len)},
      .index = load_be<uint16_t>(header + HeaderAt::index),
  };
  if (!shard.params.possible()) return fail("shard datagram names an impossible block: {}", debug_text(shard.params));
  if (shard.index >= shard.params.total_shards()) {
    return fail("shard index {} is outside its block of {}", shard.index, shard.params.total_shards());
  }
  shard.bytes = to_bytes(datagram.subspan(kShardHeaderLen));
  return shard;
}

}  // namespace tavrel::datagrams
