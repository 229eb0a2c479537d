#include <numeric>

#include "stream/datagrams/fec_block.hpp"
#include "stream/datagrams/frame_assembler.hpp"
#include "stream/datagrams/reed_solomon.hpp"
#include "stream/datagrams/shard.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::datagrams {
namespace {

Bytes counting_bytes(size_t len, uint8_t start = 0) {
  Bytes bytes(len);
  std::iota(bytes.begin(), bytes.end(), start);
  return bytes;
}

// One block's shards as the host cuts them: the payload padded over `data` shards, then the parity.
std::vector<Shard> cut_block(uint64_t frame_id, const Bytes& payload, size_t data, size_t parity,
                             uint8_t block_index = 0, uint8_t block_count = 1) {
  const size_t shard_len = (payload.size() + data - 1) / data;
  std::vector<Bytes> pieces(data, Bytes(shard_len));
  for (size_t i = 0; i < payload.size(); ++i) pieces[i / shard_len][i % shard_len] = payload[i];
  if (parity > 0) {
    auto coder = ReedSolomon::create(data, parity);
    EXPECT_TRUE(coder) << test::outcome(coder);
    for (Bytes& piece : coder->encode(pieces)) pieces.push_back(std::move(piece));
  }
  std::vector<Shard> shards;
  for (size_t i = 0; i < pieces.size(); ++i) {
    shards.push_back({.frame_id = frame_id,
                      .block_index = block_index,
                      .block_count = block_count,
                      .params = {data, parity, shard_len, payload.size()},
                      .index = static_cast<uint16_t>(i),
                      .bytes = pieces[i]});
  }
  return shards;
}

// The block's slots as they arrive with the shards at `lost` missing.
ShardSlots arrived_without(const std::vector<Shard>& shards, const std::vector<size_t>& lost) {
  ShardSlots slots(shards.size());
  for (size_t i = 0; i < shards.size(); ++i) {
    if (std::ranges::find(lost, i) == lost.end()) slots[i] = shards[i].bytes;
  }
  return slots;
}

Bytes shard_datagram(uint64_t frame_id, uint8_t block_index, uint8_t block_count, uint16_t data, uint16_t parity,
                     uint16_t index, uint32_t payload_len, size_t shard_len) {
  Bytes out;
  append_be(out, frame_id);
  out.push_back(block_index);
  out.push_back(block_count);
  append_be(out, data);
  append_be(out, parity);
  append_be(out, index);
  append_be(out, payload_len);
  out.resize(out.size() + shard_len, 0xab);
  return out;
}

TEST(ReedSolomon, TheMatrixIsTheHostsSystematicVandermonde) {
  auto coder = ReedSolomon::create(4, 2);
  ASSERT_TRUE(coder) << test::outcome(coder);
  const std::vector<uint8_t> expected = {1, 0, 0, 0, 0,    1,    0,    0,    0,    0,    1,    0,
                                         0, 0, 0, 1, 0x1b, 0x1c, 0x12, 0x14, 0x1c, 0x1b, 0x14, 0x12};
  EXPECT_EQ(coder->matrix(), expected);
  EXPECT_FALSE(ReedSolomon::create(0, 2));
  EXPECT_FALSE(ReedSolomon::create(200, 57));
  EXPECT_TRUE(ReedSolomon::create(200, 56));
}

TEST(ParseShard, RefusesWhatNoBlockCouldBeAndReadsTheRest) {
  struct Case {
    Bytes datagram;
    std::string error;
  };
  Bytes nineteen(19);
  const std::vector<Case> cases = {
      {nineteen, "shard datagram too short: 19 < 20"},
      {shard_datagram(1, 0, 1, 4, 2, 0, 10, 0),
       "shard datagram names an impossible block: FecParams { data_shards: 4, parity_shards: 2, shard_len: 0, "
       "payload_len: 10 }"},
      {shard_datagram(1, 0, 1, 0, 2, 0, 0, 8),
       "shard datagram names an impossible block: FecParams { data_shards: 0, "
       "parity_shards: 2, shard_len: 8, payload_len: 0 }"},
      {shard_datagram(1, 0, 1, 200, 57, 0, 8, 8),
       "shard datagram names an impossible block: FecParams { "
       "data_shards: 200, parity_shards: 57, shard_len: 8, payload_len: 8 }"},
      {shard_datagram(1, 0, 1, 4, 0, 0, 33, 8),
       "shard datagram names an impossible block: FecParams { data_shards: 4, "
       "parity_shards: 0, shard_len: 8, payload_len: 33 }"},
      {shard_datagram(1, 0, 1, 4, 2, 6, 32, 8), "shard index 6 is outside its block of 6"},
      {shard_datagram(1, 0, 1, 0xffff, 0xffff, 0, 8, 8),
       "shard datagram names an impossible block: FecParams { data_shards: 65535, parity_shards: 65535, shard_len: 8, "
       "payload_len: 8 }"},
  };
  for (const Case& row : cases) {
    const auto shard = parse_shard(row.datagram);
    ASSERT_FALSE(shard) << row.error;
    EXPECT_EQ(shard.error().chain(), row.error);
  }

  const auto wide = parse_shard(shard_datagram(0x0102030405060708, 2, 3, 200, 56, 255, 1600, 8));
  ASSERT_TRUE(wide) << test::outcome(wide);
  EXPECT_EQ(wide->frame_id, 0x0102030405060708u);
  EXPECT_EQ(wide->block_index, 2);
  EXPECT_EQ(wide->block_count, 3);
  EXPECT_EQ(wide->params, (FecParams{200, 56, 8, 1600}));
  EXPECT_EQ(wide->index, 255);
  EXPECT_EQ(wide->bytes, Bytes(8, 0xab));
}

TEST(Reconstruct, RebuildsFromAnyDataShardsWorthAndCutsThePadding) {
  const Bytes payload = counting_bytes(1000, 7);
  const auto shards = cut_block(1, payload, 4, 2);
  ASSERT_EQ(shards[0].params.shard_len, 250u);
  auto coder = ReedSolomon::create(4, 2);
  // Every choice of four of the six.
  for (unsigned mask = 0; mask < 64; ++mask) {
    if (std::popcount(mask) != 4) continue;
    ShardSlots slots(6);
    for (size_t i = 0; i < 6; ++i) {
      if (mask & (1U << i)) slots[i] = shards[i].bytes;
    }
    const auto rebuilt = reconstruct(shards[0].params, slots, &*coder);
    ASSERT_TRUE(rebuilt) << mask << ": " << test::outcome(rebuilt);
    EXPECT_EQ(*rebuilt, payload) << mask;
  }
  ShardSlots three(6);
  three[0] = shards[0].bytes, three[4] = shards[4].bytes, three[5] = shards[5].bytes;
  EXPECT_EQ(reconstruct(shards[0].params, three, &*coder).error().chain(),
            "only 3 of 6 shards present; need 4 to recover");
  EXPECT_EQ(reconstruct(shards[0].params, ShardSlots(5), &*coder).error().chain(), "expected 6 shard slots, got 5");
}

// What a block cannot be rebuilt from is refused before any shard is read past its end, with parity or without, with
// the too-few count first whatever else is wrong.
TEST(Reconstruct, RefusesWhatCannotBeRebuilt) {
  const auto shards = cut_block(1, counting_bytes(1000), 4, 2);
  const auto plain = cut_block(1, counting_bytes(1000), 4, 0);
  auto coder = ReedSolomon::create(4, 2);
  const auto slots_of = [](const std::vector<Shard>& block, std::vector<size_t> kept) {
    ShardSlots slots(block.size());
    for (const size_t i : kept) slots[i] = block[i].bytes;
    return slots;
  };
  const auto short_at = [](ShardSlots slots, size_t i) {
    slots[i]->pop_back();
    return slots;
  };
  const struct {
    const char* name;
    const std::vector<Shard>& block;
    ShardSlots slots;
    ReedSolomon* coder;
    const char* error;
  } rows[] = {
      {"too few, no coder", shards, slots_of(shards, {0, 4, 5}), nullptr,
       "only 3 of 6 shards present; need 4 to recover"},
      {"too few and a short one", shards, short_at(slots_of(shards, {0, 4, 5}), 0), &*coder,
       "only 3 of 6 shards present; need 4 to recover"},
      {"no coder", shards, slots_of(shards, {0, 1, 2, 3, 4, 5}), nullptr,
       "reed-solomon init failed: no coder for FecParams { data_shards: 4, parity_shards: 2, shard_len: 250, "
       "payload_len: 1000 }"},
      {"a short data shard", shards, short_at(slots_of(shards, {0, 1, 3, 4}), 3), &*coder,
       "fec reconstruct failed: shards of 250 and 249 bytes in one block"},
      {"a short parity shard read", shards, short_at(slots_of(shards, {0, 1, 3, 4}), 4), &*coder,
       "fec reconstruct failed: shards of 250 and 249 bytes in one block"},
      {"a short shard, no parity", plain, short_at(slots_of(plain, {0, 1, 2, 3}), 2), nullptr,
       "a shard of 249 bytes in a block of 250"},
      {"a lost shard, no parity", plain, slots_of(plain, {0, 1, 3}), nullptr,
       "only 3 of 4 shards present; need 4 to recover"},
  };
  for (const auto& row : rows) {
    const auto rebuilt = reconstruct(row.block[0].params, row.slots, row.coder);
    ASSERT_FALSE(rebuilt) << row.name;
    EXPECT_EQ(rebuilt.error().chain(), row.error) << row.name;
  }
}

// A wide block solves only for what it lost: the lost shards may lie anywhere, and the parity that stands in for
// them need not be the first parity shards.
TEST(Reconstruct, RebuildsAWideBlockWhateverItLost) {
  const Bytes payload = counting_bytes(32 * 40 - 3, 11);
  const auto shards = cut_block(1, payload, 32, 8);
  auto coder = ReedSolomon::create(32, 8);
  const std::vector<std::vector<size_t>> losses = {
      {0}, {31}, {3, 17}, {0, 1, 2, 3, 4, 5, 6, 7}, {32, 33, 5, 9, 30}, {2, 11, 19, 28, 32, 35, 37}, {32, 39}};
  for (const auto& lost : losses) {
    ShardSlots slots = arrived_without(shards, lost);
    const auto rebuilt = reconstruct(shards[0].params, slots, &*coder);
    ASSERT_TRUE(rebuilt) << lost.front() << ": " << test::outcome(rebuilt);
    EXPECT_EQ(*rebuilt, payload) << lost.front() << ", " << lost.size() << " lost";
  }
}

// One coder keeps the tables of the losses it saw: more patterns than it keeps, each seen again after others pushed
// it out, and wide losses whose tables it does not keep, one after another, must each rebuild their own shards.
TEST(Reconstruct, AKeptLossPatternNeverServesAnother) {
  const Bytes payload = counting_bytes(64 * 30 - 7, 5);
  const auto shards = cut_block(1, payload, 64, 48);
  auto coder = ReedSolomon::create(64, 48);
  std::vector<std::vector<size_t>> losses;
  for (size_t i = 0; i < 20; ++i) losses.push_back({i, 63 - i});
  std::vector<size_t> wide(40);
  std::iota(wide.begin(), wide.end(), 0);
  losses.push_back(wide);
  std::iota(wide.begin(), wide.end(), 24);
  losses.push_back(wide);
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& lost : losses) {
      ShardSlots slots = arrived_without(shards, lost);
      const auto rebuilt = reconstruct(shards[0].params, slots, &*coder);
      ASSERT_TRUE(rebuilt) << lost.front() << ": " << test::outcome(rebuilt);
      EXPECT_EQ(*rebuilt, payload) << "pass " << pass << ", lost from " << lost.front() << ", " << lost.size();
    }
  }
}

// The memory of one frame's repairs goes to the next frames' blocks, which lose more, fewer or none of their shards.
TEST(FrameAssembler, FramesComeOutWholeWhateverEachOfThemLost) {
  FrameAssembler assembler(2);
  const std::vector<std::vector<size_t>> losses = {{0, 1, 2}, {3}, {}, {1, 2, 3, 4}, {4, 5}, {0}};
  for (uint64_t id = 0; id < losses.size(); ++id) {
    const Bytes first = counting_bytes(400, static_cast<uint8_t>(id));
    const Bytes second = counting_bytes(97, static_cast<uint8_t>(id + 100));
    auto a = cut_block(id, first, 4, 4, 0, 2);
    auto b = cut_block(id, second, 4, 4, 1, 2);
    std::optional<Bytes> out;
    for (auto* block : {&a, &b}) {
      for (size_t i = 0; i < block->size(); ++i) {
        if (std::ranges::find(losses[id], i) != losses[id].end()) continue;
        if (auto frame = assembler.push((*block)[i])) out = std::move(frame);
      }
    }
    Bytes whole = first;
    append(whole, second);
    EXPECT_EQ(out, whole) << "frame " << id;
  }
}

TEST(FrameAssembler, RebuildsLostShardsAndIgnoresDuplicatesAndOrder) {
  const Bytes payload = counting_bytes(1000);
  auto shards = cut_block(5, payload, 4, 2);
  FrameAssembler assembler(2);
  // 5, 1, 1 again, 4, then 0: shards 2 and 3 are rebuilt.
  EXPECT_FALSE(assembler.push(shards[5]));
  EXPECT_FALSE(assembler.push(shards[1]));
  EXPECT_FALSE(assembler.push(shards[1]));
  EXPECT_FALSE(assembler.push(shards[4]));
  EXPECT_EQ(assembler.push(shards[0]), payload);
  // Handed out once: later shards of the frame are dropped, not counted late.
  EXPECT_FALSE(assembler.push(shards[2]));
  const link::DatagramCounters& counts = assembler.stats().counters();
  EXPECT_EQ(counts.frames, 1u);
  EXPECT_EQ(counts.expected, 6u);
  EXPECT_EQ(counts.missing, 2u);
  EXPECT_EQ(counts.runs, 1u);
  EXPECT_EQ(counts.late_shards, 0u);
  EXPECT_EQ(assembler.take_longest_run(), 2u);
  EXPECT_EQ(assembler.take_longest_run(), 0u);
  EXPECT_EQ(assembler.held_bytes(), 0u);
}

TEST(FrameAssembler, AFrameOfSeveralBlocksComesOutWhenItsLastBlockDecodes) {
  const Bytes first = counting_bytes(300, 1);
  const Bytes second = counting_bytes(40, 2);
  const Bytes third = counting_bytes(5, 3);
  const auto a = cut_block(9, first, 3, 1, 0, 3);
  const auto b = cut_block(9, second, 2, 0, 1, 3);
  const auto c = cut_block(9, third, 1, 1, 2, 3);
  FrameAssembler assembler(2);
  for (const auto& shard : a) EXPECT_FALSE(assembler.push(shard));
  EXPECT_FALSE(assembler.push(c[1]));  // the parity alone rebuilds a one-shard block
  EXPECT_FALSE(assembler.push(b[0]));  // without parity, every data shard must come
  Bytes whole = first;
  append(whole, second);
  append(whole, third);
  EXPECT_EQ(assembler.push(b[1]), whole);
  EXPECT_EQ(assembler.stats().counters().expected, 4u + 2 + 2);  // completed: trailing empty slots do not count
}

TEST(FrameAssembler, RefusesShardsThatDisagreeWithTheirFrameOrBlock) {
  const auto shards = cut_block(3, counting_bytes(64), 4, 2);
  FrameAssembler assembler(2);
  EXPECT_FALSE(assembler.push(shards[0]));
  Shard other_length = shards[1];
  other_length.params.payload_len = 63;
  Shard other_count = shards[1];
  other_count.block_count = 2;
  Shard outside = shards[1];
  outside.block_index = 1;
  for (const Shard& refused : {other_length, other_count, outside}) EXPECT_FALSE(assembler.push(refused));
  EXPECT_FALSE(assembler.push(shards[1]));
  EXPECT_FALSE(assembler.push(shards[2]));
  EXPECT_TRUE(assembler.push(shards[3]));  // the refused three filled nothing
}

TEST(FrameAssembler, GivesUpFramesThatFallBehindAndCountsTheirLoss) {
  FrameAssembler assembler(2);
  const auto six = cut_block(6, counting_bytes(60), 4, 2);
  const auto seven = cut_block(7, counting_bytes(60), 4, 2);
  const auto eight = cut_block(8, counting_bytes(60), 4, 2);
  for (const size_t i : {0, 3}) EXPECT_FALSE(assembler.push(six[i]));
  EXPECT_FALSE(assembler.push(seven[5]));
  EXPECT_FALSE(assembler.push(eight[0]));
  // Frame 10 gives up 6 and 7; 8 stays, and completes.
  EXPECT_FALSE(assembler.push(cut_block(10, counting_bytes(60), 4, 2)[0]));
  const link::DatagramCounters& counts = assembler.stats().counters();
  EXPECT_EQ(counts.abandoned, 2u);
  EXPECT_EQ(counts.expected, 12u);
  EXPECT_EQ(counts.missing, 4u + 5);
  EXPECT_EQ(counts.runs, 2u + 1);  // 6: slots 1-2 and 4-5; 7: slots 0-4
  EXPECT_EQ(counts.longest_run, 5u);
  for (const size_t i : {1, 2}) EXPECT_FALSE(assembler.push(eight[i]));
  EXPECT_TRUE(assembler.push(eight[3]));
  EXPECT_FALSE(assembler.push(six[1]));  // late, and counted
  EXPECT_EQ(counts.late_shards, 1u);
  EXPECT_EQ(counts.frames, 3u);
}

TEST(FrameAssembler, RemembersTheLast64FramesItGaveUp) {
  FrameAssembler assembler(1);
  // A shard of a frame far ahead gives up everything pending at once.
  for (uint64_t id = 0; id < 65; ++id) {
    EXPECT_FALSE(assembler.push(cut_block(id * 2, counting_bytes(8), 2, 1)[0]));
  }
  EXPECT_EQ(assembler.stats().counters().abandoned, 64u);  // 0 to 126 by twos; 128 is pending
  EXPECT_FALSE(assembler.push(cut_block(1000, counting_bytes(8), 2, 1)[0]));
  EXPECT_EQ(assembler.stats().counters().abandoned, 65u);
  EXPECT_FALSE(assembler.push(cut_block(0, counting_bytes(8), 2, 1)[1]));  // pushed out of the 64
  EXPECT_FALSE(assembler.push(cut_block(2, counting_bytes(8), 2, 1)[1]));
  EXPECT_FALSE(assembler.push(cut_block(5, counting_bytes(8), 2, 1)[1]));  // never pending: done, not abandoned
  EXPECT_EQ(assembler.stats().counters().late_shards, 1u);
}

TEST(FrameAssembler, HoldsNoMoreThanItsCapsWhateverTheShardsClaim) {
  // Frames of 255 blocks of 256 shards of 60,000 bytes would be 3.9 GB each.
  FrameAssembler assembler(2);
  const Bytes big(60'000, 1);
  uint64_t pushed = 0;
  for (uint64_t id = 0; id < 3; ++id) {
    for (uint8_t block = 0; block < 100; ++block) {
      for (uint16_t index = 0; index < 8; ++index, ++pushed) {
        EXPECT_FALSE(assembler.push({.frame_id = id,
                                     .block_index = block,
                                     .block_count = 255,
                                     .params = {128, 128, big.size(), 128 * big.size()},
                                     .index = index,
                                     .bytes = big}));
      }
    }
  }
  EXPECT_LE(assembler.held_bytes(), kMaxHeldShardBytes);
  EXPECT_GT(assembler.held_bytes(), 2 * kMaxFrameShardBytes - big.size() * 2);  // two frames filled, the third none
  EXPECT_GT(assembler.refused(), 0u);
  EXPECT_EQ(assembler.refused(), pushed - assembler.held_bytes() / big.size());
}

}  // namespace
}  // namespace tavrel::datagrams
