#pragma once

#include <cstdint>
#include <expected>
#include <format>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/bytes.hpp"
#include "playback/video/hevc_syntax.hpp"

// What the parameter sets' and the slice header's readers share: the element-by-element reader of an RBSP, the
// unit's payload, and the short-term reference picture set, which both carry.
namespace tavrel::video::hevc::detail {

inline std::string at(std::string_view name, size_t i) { return std::format("{}[{}]", name, i); }
inline std::string at(std::string_view name, size_t i, size_t j) { return std::format("{}[{}][{}]", name, i, j); }

// Reads an RBSP element by element. The first failure sticks: later reads give 0 and the parse ends with it.
class Syntax {
 public:
  Syntax(const Bytes& rbsp, const SyntaxTrace& trace) : rbsp_(rbsp), trace_(trace) {}

  uint32_t u(std::string_view name, uint32_t bits) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < bits; ++i) value = value << 1 | bit();
    return note(name, static_cast<uint32_t>(value));
  }
  bool flag(std::string_view name) { return u(name, 1) != 0; }
  uint32_t ue(std::string_view name, uint32_t most) {
    const uint64_t value = read_ue();
    if (value > most) return fail(std::format("{} is {}, over its limit of {}", name, value, most)), 0;
    return note(name, static_cast<uint32_t>(value));
  }
  int32_t se(std::string_view name, int32_t least, int32_t most) {
    const uint64_t code = read_ue();
    const int64_t value = code & 1 ? int64_t((code + 1) / 2) : -int64_t(code / 2);
    if (value < least || value > most) {
      return fail(std::format("{} is {}, outside {} to {}", name, value, least, most)), 0;
    }
    if (ok() && trace_) trace_(name, value);
    return static_cast<int32_t>(value);
  }
  void skip(uint64_t bits) {
    for (uint64_t i = 0; i < bits && ok(); ++i) bit();
  }
  void fail(std::string why) {
    if (!error_) error_ = std::move(why);
  }
  bool ok() const { return !error_; }
  const std::optional<std::string>& error() const { return error_; }
  uint64_t position() const { return position_; }

 private:
  uint32_t bit() {
    if (!ok()) return 0;
    if (position_ >= rbsp_.size() * 8) return fail("the unit ends inside its syntax"), 0;
    const uint32_t value = (rbsp_[position_ / 8] >> (7 - position_ % 8)) & 1;
    ++position_;
    return value;
  }
  uint64_t read_ue() {
    int zeros = 0;
    while (ok() && bit() == 0) {
      if (++zeros > 32) return fail("an exp-Golomb code longer than 32 bits"), 0;
    }
    uint64_t tail = 0;
    for (int i = 0; i < zeros; ++i) tail = tail << 1 | bit();
    return (uint64_t{1} << zeros) - 1 + tail;
  }
  uint32_t note(std::string_view name, uint32_t value) {
    if (ok() && trace_) trace_(name, value);
    return value;
  }

  const Bytes& rbsp_;
  const SyntaxTrace& trace_;
  uint64_t position_ = 0;
  std::optional<std::string> error_;
};

// The RBSP after the two-byte NAL unit header.
std::expected<Bytes, std::string> payload(ByteView unit);

// st_ref_pic_set(index) of clause 7.3.7, with the derivation of clause 7.4.8. `sets` holds the ones before it.
ShortTermRps st_ref_pic_set(Syntax& s, uint32_t index, const std::vector<ShortTermRps>& sets, bool in_slice);

}  // namespace tavrel::video::hevc::detail
