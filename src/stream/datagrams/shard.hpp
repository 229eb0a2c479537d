#pragma once

#include <cstdint>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "stream/datagrams/fec_params.hpp"

// One video shard datagram: a 20-byte big-endian header after the kind byte, then the shard's bytes.
namespace tavrel::datagrams {

inline constexpr size_t kShardHeaderLen = 20;

struct Shard {
  uint64_t frame_id = 0;
  uint8_t block_index = 0;
  uint8_t block_count = 0;
  FecParams params;  // shard_len is what the datagram carried
  uint16_t index = 0;
  Bytes bytes;
};

// Takes the datagram after its kind byte. The block's place in its frame is the assembler's to judge.
Result<Shard> parse_shard(ByteView datagram);

}  // namespace tavrel::datagrams
