#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "stream/datagrams/fec_params.hpp"

// A systematic Reed-Solomon erasure code over GF(2^8) (polynomial x^8 + x^4 + x^3 + x^2 + 1, generator 2), in the
// host's construction: the Vandermonde matrix of (data + parity) rows, row r column c holding r^c, times the
// inverse of its top square, so that the data shards are the payload itself. ISA-L does the arithmetic. Owned by
// one thread: repairing keeps the tables of the loss patterns it has seen.
namespace tavrel::datagrams {

class ReedSolomon {
 public:
  // At least one data and one parity shard, at most 256 in all.
  static Result<ReedSolomon> create(size_t data_shards, size_t parity_shards);

  size_t data_shards() const { return data_; }
  size_t parity_shards() const { return parity_; }

  // The coding matrix, row by row: the identity on top, then the parity rows.
  const std::vector<uint8_t>& matrix() const { return matrix_; }

  // The parity shards of equal-length data shards.
  std::vector<Bytes> encode(std::span<const Bytes> data) const;

  // Rebuilds every empty data slot from the first `data_shards` filled slots, which must all hold `shard_len` bytes,
  // into `lost`: the rebuilt shards one after another in slot order, nothing when no data slot is empty. A loss
  // pattern seen lately costs the arithmetic alone, as the host sends many blocks of one shape and losses come in
  // runs.
  Result<> repair(std::span<const std::optional<Bytes>> slots, size_t shard_len, Bytes& lost);

 private:
  using SlotSet = std::bitset<kMaxBlockShards>;

  // What rebuilding the shards of one loss pattern takes: ISA-L's tables of the rows that rebuild the lost shards
  // from the slots that are read.
  struct Pattern {
    SlotSet read;
    size_t lost = 0;
    std::vector<uint8_t> tables;
  };

  // The coefficients over the present shards (in slot order) that rebuild each missing data shard, row by row.
  Result<std::vector<uint8_t>> repair_rows(std::span<const size_t> missing, std::span<const size_t> present) const;
  // The tables for reading the slots of `read` in place of the data slots that are not in it, kept or made now.
  Result<const Pattern*> pattern_for(const SlotSet& read);

  ReedSolomon(size_t data_shards, size_t parity_shards, std::vector<uint8_t> matrix)
      : data_(data_shards), parity_(parity_shards), matrix_(std::move(matrix)) {}

  size_t data_;
  size_t parity_;
  std::vector<uint8_t> matrix_;    // (data + parity) x data
  std::vector<Pattern> patterns_;  // the latest patterns, replaced oldest first once full
  size_t next_replaced_ = 0;
  Pattern unkept_;  // a pattern whose tables are too large to keep, reused for the next such one
};

}  // namespace tavrel::datagrams
