#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"

// A systematic Reed-Solomon erasure code over GF(2^8) (polynomial x^8 + x^4 + x^3 + x^2 + 1, generator 2), in the
// host's construction: the Vandermonde matrix of (data + parity) rows, row r column c holding r^c, times the
// inverse of its top square, so that the data shards are the payload itself. ISA-L does the arithmetic. Owned by
// one thread.
namespace tavrel::media {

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

  // Writes the shard of every empty data slot into its place in `data`, which holds `data_shards` shards of the filled
  // slots' one length back to back, from any `data_shards` filled slots. The places of the filled data slots are the
  // caller's to fill.
  Result<> fill_data(std::span<const std::optional<Bytes>> slots, std::span<uint8_t> data) const;

 private:
  // The coefficients over the present shards (in slot order) that rebuild each missing data shard, row by row.
  Result<std::vector<uint8_t>> repair_rows(std::span<const size_t> missing, std::span<const size_t> present) const;

  ReedSolomon(size_t data_shards, size_t parity_shards, std::vector<uint8_t> matrix)
      : data_(data_shards), parity_(parity_shards), matrix_(std::move(matrix)) {}

  size_t data_;
  size_t parity_;
  std::vector<uint8_t> matrix_;  // (data + parity) x data
};

}  // namespace tavrel::media
