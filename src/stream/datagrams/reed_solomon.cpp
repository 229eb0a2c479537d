#include "stream/datagrams/reed_solomon.hpp"

#include <isa-l/erasure_code.h>

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "stream/datagrams/fec_params.hpp"

namespace tavrel::datagrams {

namespace {

// Loss patterns kept per block shape, and the largest tables kept: 32 data and 8 lost shards take 8 KiB, while a
// host naming 200 data and 56 lost would otherwise make each coder hold megabytes.
constexpr size_t kKeptPatterns = 16;
constexpr size_t kMostKeptTableBytes = 64 * 1024;

#if defined(__x86_64__)
__attribute__((target("avx"))) void clear_upper_halves() { _mm256_zeroupper(); }
#endif

// ISA-L's AVX2 kernels return with the upper halves of the vector registers still set, and every SSE instruction
// after them then runs slowly until they are cleared: that cost a small block's repair a third of its time.
void after_kernel() {
#if defined(__x86_64__)
  static const bool has_avx = __builtin_cpu_supports("avx");
  if (has_avx) clear_upper_halves();
#endif
}

uint8_t power(uint8_t base, size_t exponent) {
  uint8_t value = 1;  // 0^0 is 1 as well
  for (size_t i = 0; i < exponent; ++i) value = gf_mul(value, base);
  return value;
}

// rows x n times n x n.
std::vector<uint8_t> multiply(const std::vector<uint8_t>& left, const std::vector<uint8_t>& square, size_t rows,
                              size_t n) {
  std::vector<uint8_t> out(rows * n);
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < n; ++c) {
      uint8_t sum = 0;
      for (size_t i = 0; i < n; ++i) sum ^= gf_mul(left[r * n + i], square[i * n + c]);
      out[r * n + c] = sum;
    }
  }
  return out;
}

Result<std::vector<uint8_t>> invert(std::vector<uint8_t> square, size_t n) {
  std::vector<uint8_t> inverse(n * n);
  if (gf_invert_matrix(square.data(), inverse.data(), static_cast<int>(n)) != 0) {
    return fail("the matrix is singular");
  }
  return inverse;
}

// Runs rows of coefficients over the `inputs`, one output per row.
void apply(const std::vector<uint8_t>& rows, size_t row_count, std::span<uint8_t* const> inputs,
           std::span<uint8_t* const> outputs, size_t len) {
  std::vector<uint8_t> tables(32 * inputs.size() * row_count);
  auto* coefficients = const_cast<uint8_t*>(rows.data());  // ISA-L only reads them
  ec_init_tables(static_cast<int>(inputs.size()), static_cast<int>(row_count), coefficients, tables.data());
  ec_encode_data(static_cast<int>(len), static_cast<int>(inputs.size()), static_cast<int>(row_count), tables.data(),
                 const_cast<uint8_t**>(inputs.data()), const_cast<uint8_t**>(outputs.data()));
  after_kernel();
}

}  // namespace

Result<ReedSolomon> ReedSolomon::create(size_t data_shards, size_t parity_shards) {
  if (data_shards == 0 || parity_shards == 0 || data_shards + parity_shards > kMaxBlockShards) {
    return fail("cannot code {} data and {} parity shards", data_shards, parity_shards);
  }
  const size_t total = data_shards + parity_shards;
  std::vector<uint8_t> vandermonde(total * data_shards);
  for (size_t r = 0; r < total; ++r) {
    for (size_t c = 0; c < data_shards; ++c) vandermonde[r * data_shards + c] = power(static_cast<uint8_t>(r), c);
  }
  std::vector<uint8_t> top(vandermonde.begin(),
                           vandermonde.begin() + static_cast<ptrdiff_t>(data_shards * data_shards));
  auto top_inverse = TRY(invert(std::move(top), data_shards), "inverting the top of the Vandermonde matrix");
  return ReedSolomon(data_shards, parity_shards, multiply(vandermonde, top_inverse, total, data_shards));
}

std::vector<Bytes> ReedSolomon::encode(std::span<const Bytes> data) const {
  const size_t len = data.empty() ? 0 : data.front().size();
  std::vector<Bytes> parity(parity_, Bytes(len));
  std::vector<uint8_t*> inputs;
  inputs.reserve(data.size());
  for (const Bytes& shard : data) inputs.push_back(const_cast<uint8_t*>(shard.data()));
  std::vector<uint8_t*> outputs;
  outputs.reserve(parity.size());
  for (Bytes& shard : parity) outputs.push_back(shard.data());
  const std::vector<uint8_t> parity_rows(matrix_.begin() + static_cast<ptrdiff_t>(data_ * data_), matrix_.end());
  apply(parity_rows, parity_, inputs, outputs, len);
  return parity;
}

// A data shard that arrived is its own row of the identity, so only the lost columns need solving: with A the
// chosen parity rows' coefficients of the lost shards and B those of the arrived ones, lost = A^-1 parity + A^-1 B
// arrived (adding is subtracting in this field). That inverts a square of the lost count, not of the data count,
// which is what made repairing a wide block slow.
Result<std::vector<uint8_t>> ReedSolomon::repair_rows(std::span<const size_t> missing,
                                                      std::span<const size_t> present) const {
  const size_t lost = missing.size();
  const size_t arrived = data_ - lost;  // present holds the arrived data shards first, then `lost` parity shards
  std::vector<uint8_t> lost_part(lost * lost);
  for (size_t r = 0; r < lost; ++r) {
    for (size_t c = 0; c < lost; ++c) lost_part[r * lost + c] = matrix_[present[arrived + r] * data_ + missing[c]];
  }
  const auto lost_inverse = TRY(invert(std::move(lost_part), lost));
  std::vector<uint8_t> rows(lost * data_);
  for (size_t r = 0; r < lost; ++r) {
    uint8_t* row = &rows[r * data_];
    for (size_t c = 0; c < arrived; ++c) {
      uint8_t sum = 0;
      for (size_t i = 0; i < lost; ++i) {
        sum ^= gf_mul(lost_inverse[r * lost + i], matrix_[present[arrived + i] * data_ + present[c]]);
      }
      row[c] = sum;
    }
    std::copy_n(&lost_inverse[r * lost], lost, row + arrived);
  }
  return rows;
}

Result<const ReedSolomon::Pattern*> ReedSolomon::pattern_for(const SlotSet& read) {
  for (const Pattern& kept : patterns_) {
    if (kept.read == read) return &kept;
  }
  std::vector<size_t> missing;
  std::vector<size_t> present;
  for (size_t i = 0; i < data_ + parity_; ++i) {
    if (read.test(i)) present.push_back(i);
    if (i < data_ && !read.test(i)) missing.push_back(i);
  }
  const auto rows = TRY(repair_rows(missing, present), "inverting the rows of the shards that arrived");
  const size_t table_bytes = 32 * data_ * missing.size();
  Pattern* made = &unkept_;
  if (table_bytes <= kMostKeptTableBytes) {
    if (patterns_.size() < kKeptPatterns) {
      made = &patterns_.emplace_back();
    } else {
      made = &patterns_[next_replaced_];
      next_replaced_ = (next_replaced_ + 1) % kKeptPatterns;
    }
  }
  made->read = read;
  made->lost = missing.size();
  made->tables.resize(table_bytes);
  auto* coefficients = const_cast<uint8_t*>(rows.data());  // ISA-L only reads them
  ec_init_tables(static_cast<int>(data_), static_cast<int>(missing.size()), coefficients, made->tables.data());
  return made;
}

Result<> ReedSolomon::repair(std::span<const std::optional<Bytes>> slots, size_t shard_len, Bytes& lost) {
  if (slots.size() != data_ + parity_) return fail("expected {} shard slots, got {}", data_ + parity_, slots.size());
  // The slots read: every data shard that arrived, then as many parity shards as data shards were lost. Only the
  // counted entries of `inputs` are set, as zeroing it cost a small block's repair a sixth of its time.
  std::array<uint8_t*, kMaxBlockShards> inputs;
  size_t read_count = 0;
  SlotSet read;
  size_t missing = 0;
  for (size_t i = 0; i < slots.size() && read_count < data_; ++i) {
    if (!slots[i]) {
      missing += i < data_ ? 1 : 0;
      continue;
    }
    if (slots[i]->size() != shard_len) {
      return fail("shards of {} and {} bytes in one block", shard_len, slots[i]->size());
    }
    read.set(i);
    inputs[read_count++] = const_cast<uint8_t*>(slots[i]->data());  // ISA-L only reads them
  }
  if (read_count < data_) return fail("only {} of {} shards present; need {}", read_count, slots.size(), data_);
  lost.resize(missing * shard_len);
  if (missing == 0) return {};  // a block that lost nothing costs no arithmetic

  const Pattern* pattern = TRY(pattern_for(read));
  std::array<uint8_t*, kMaxBlockShards> outputs;
  for (size_t i = 0; i < missing; ++i) outputs[i] = lost.data() + i * shard_len;
  ec_encode_data(static_cast<int>(shard_len), static_cast<int>(data_), static_cast<int>(pattern->lost),
                 const_cast<uint8_t*>(pattern->tables.data()), inputs.data(), outputs.data());
  after_kernel();
  return {};
}

}  // namespace tavrel::datagrams
