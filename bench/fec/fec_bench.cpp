// Repairing a block of video shards: the product's repair() of the lost shards, as the frame assembler runs it with the
// memory of earlier repairs, against ISA-L's encode kernel run over tables made beforehand for the same loss, which is
// the least any repair must do. Printed first, for comparison: reconstruct(), which also copies the block's payload
// out, as the assembler does once per frame whether or not anything was lost.
#include <isa-l/erasure_code.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/measure.hpp"
#include "common/base/panic.hpp"
#include "stream/datagrams/fec_block.hpp"
#include "stream/datagrams/reed_solomon.hpp"

namespace tavrel::bench {
namespace {

using datagrams::FecParams;
using datagrams::ReedSolomon;
using datagrams::ShardSlots;

constexpr int kRounds = 15;
constexpr int kRepairsPerRound = 2000;

struct Shape {
  size_t data;
  size_t parity;
  size_t lost;  // data shards, the first ones; parity takes their place
  size_t shard_len;
};

// What the bare kernel needs: the rows of the inverse that rebuild the lost shards, as ISA-L's tables.
struct BareRepair {
  std::vector<uint8_t> tables;
  std::vector<uint8_t*> inputs;
  std::vector<uint8_t*> outputs;
};

BareRepair prepare_bare(const ReedSolomon& coder, const Shape& shape, ShardSlots& slots, std::vector<Bytes>& out) {
  const size_t n = shape.data;
  std::vector<size_t> present;
  for (size_t i = 0; i < slots.size() && present.size() < n; ++i) {
    if (slots[i]) present.push_back(i);
  }
  std::vector<uint8_t> chosen(n * n);
  for (size_t r = 0; r < n; ++r) {
    for (size_t c = 0; c < n; ++c) chosen[r * n + c] = coder.matrix()[present[r] * n + c];
  }
  std::vector<uint8_t> inverse(n * n);
  ensure(gf_invert_matrix(chosen.data(), inverse.data(), static_cast<int>(n)) == 0, "the block can be repaired");
  BareRepair bare;
  bare.tables.resize(32 * n * shape.lost);
  ec_init_tables(static_cast<int>(n), static_cast<int>(shape.lost), inverse.data(), bare.tables.data());
  for (const size_t slot : present) bare.inputs.push_back(slots[slot]->data());
  out.assign(shape.lost, Bytes(shape.shard_len));
  for (Bytes& shard : out) bare.outputs.push_back(shard.data());
  return bare;
}

Rounds measure(const Shape& shape) {
  auto coder = ReedSolomon::create(shape.data, shape.parity);
  ensure(coder.has_value(), "the shape is codable");
  std::vector<Bytes> data(shape.data, Bytes(shape.shard_len));
  for (size_t i = 0; i < data.size(); ++i) {
    for (size_t b = 0; b < shape.shard_len; ++b) data[i][b] = static_cast<uint8_t>(i * 131 + b * 7);
  }
  const std::vector<Bytes> parity = coder->encode(data);
  ShardSlots slots;
  for (size_t i = 0; i < shape.data; ++i) {
    if (i >= shape.lost)
      slots.emplace_back(data[i]);
    else
      slots.emplace_back();
  }
  for (const Bytes& shard : parity) slots.emplace_back(shard);
  const FecParams params{shape.data, shape.parity, shape.shard_len, shape.data * shape.shard_len};

  std::vector<Bytes> repaired;
  BareRepair bare = prepare_bare(*coder, shape, slots, repaired);
  Bytes spare;
  const auto ours = [&] {
    for (int i = 0; i < kRepairsPerRound; ++i) {
      auto repaired = datagrams::repair(params, slots, &*coder, std::move(spare));
      ensure(repaired.has_value() && repaired->size() == shape.lost * shape.shard_len, "the block is repaired");
      spare = std::move(*repaired);
    }
  };
  const auto with_payload = [&] {
    for (int i = 0; i < kRepairsPerRound; ++i) {
      auto payload = datagrams::reconstruct(params, slots, &*coder);
      ensure(payload.has_value() && payload->size() == params.payload_len, "the block is rebuilt");
    }
  };
  const auto kernel = [&] {
    for (int i = 0; i < kRepairsPerRound; ++i) {
      ec_encode_data(static_cast<int>(shape.shard_len), static_cast<int>(shape.data), static_cast<int>(shape.lost),
                     bare.tables.data(), bare.inputs.data(), bare.outputs.data());
    }
  };
  const int64_t work = int64_t{kRepairsPerRound} * static_cast<int64_t>(shape.lost * shape.shard_len);
  print(alternate(kRounds, work, with_payload, kernel));
  Rounds rounds = alternate(kRounds, work, ours, kernel);
  ensure(repaired.front() == data.front(), "the kernel rebuilt the first shard");
  ensure(std::equal(data.front().begin(), data.front().end(), spare.begin()), "ours rebuilt the first shard");
  return rounds;
}

}  // namespace
}  // namespace tavrel::bench

// fec_bench DATA PARITY LOST SHARD_BYTES
int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: fec_bench DATA PARITY LOST SHARD_BYTES\n");
    return 2;
  }
  const auto number = [&](int i) { return static_cast<size_t>(std::strtoul(argv[i], nullptr, 10)); };
  const tavrel::bench::Shape shape{number(1), number(2), number(3), number(4)};
  if (shape.lost == 0 || shape.lost > shape.parity || shape.lost > shape.data) {
    std::fprintf(stderr, "fec_bench: LOST must be from 1 to PARITY and DATA\n");
    return 2;
  }
  tavrel::bench::print(tavrel::bench::measure(shape));
  return 0;
}
