#include "standins/mfhevc/sequence_size.hpp"

#include <vector>

namespace standin {
namespace {

// Reads an RBSP, emulation prevention bytes already taken out; reading past the end gives zeros and marks it.
class Bits {
 public:
  explicit Bits(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint32_t read(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 1 | bit();
    return value;
  }
  uint32_t exp_golomb() {
    int zeros = 0;
    while (bit() == 0 && zeros < 32) ++zeros;
    return zeros >= 32 ? (over_ = true, 0) : (1u << zeros) - 1 + read(zeros);
  }
  void skip(int count) {
    for (int i = 0; i < count; ++i) bit();
  }
  bool over() const { return over_; }

 private:
  uint32_t bit() {
    if (at_ >= bytes_.size() * 8) return over_ = true, 0;
    const uint32_t value = bytes_[at_ / 8] >> (7 - at_ % 8) & 1;
    ++at_;
    return value;
  }
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
  bool over_ = false;
};

std::optional<SequenceSize> read_sps(std::vector<uint8_t> rbsp) {
  Bits bits(std::move(rbsp));
  bits.skip(16 + 4);  // NAL header, video parameter set id
  const uint32_t sub_layers = bits.read(3);
  bits.skip(1);
  bits.skip(88 + 8);  // the general profile, tier and level
  bool profile[8]{}, level[8]{};
  for (uint32_t i = 0; i < sub_layers; ++i) {
    profile[i] = bits.read(1);
    level[i] = bits.read(1);
  }
  if (sub_layers > 0) bits.skip(2 * (8 - sub_layers));
  for (uint32_t i = 0; i < sub_layers; ++i) bits.skip((profile[i] ? 88 : 0) + (level[i] ? 8 : 0));
  bits.exp_golomb();                         // sequence parameter set id
  if (bits.exp_golomb() == 3) bits.skip(1);  // 4:4:4, with its separate-planes flag
  SequenceSize size;
  size.width = bits.exp_golomb();
  size.height = bits.exp_golomb();
  if (bits.read(1)) {  // the conformance window crops the output, not the coded picture
    for (int i = 0; i < 4; ++i) bits.exp_golomb();
  }
  size.bit_depth = bits.exp_golomb() + 8;
  if (bits.over() || size.width == 0 || size.height == 0 || size.width > 8192 || size.height > 8192) {
    return std::nullopt;
  }
  return size;
}

}  // namespace

std::optional<SequenceSize> find_sequence_size(const uint8_t* data, size_t size) {
  for (size_t at = 0; at + 3 < size; ++at) {
    if (data[at] != 0 || data[at + 1] != 0 || data[at + 2] != 1) continue;
    const size_t start = at + 3;
    if (((data[start] >> 1) & 0x3F) != 33) continue;
    std::vector<uint8_t> rbsp;
    int zeros = 0;
    for (size_t i = start; i < size; ++i) {
      if (zeros >= 2 && data[i] == 1) break;  // the next start code
      if (zeros >= 2 && data[i] == 3) {
        zeros = 0;
        continue;
      }
      zeros = data[i] == 0 ? zeros + 1 : 0;
      rbsp.push_back(data[i]);
    }
    return read_sps(std::move(rbsp));
  }
  return std::nullopt;
}

}  // namespace standin
