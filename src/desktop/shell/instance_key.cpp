#include "desktop/shell/instance_key.hpp"

#include <utf8proc.h>

#include <bit>
#include <format>

#include "common/base/text.hpp"

namespace tavrel::shell {
namespace {

struct SipState {
  uint64_t v0 = 0x736f6d6570736575;
  uint64_t v1 = 0x646f72616e646f6d;
  uint64_t v2 = 0x6c7967656e657261;
  uint64_t v3 = 0x7465646279746573;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13) ^ v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16) ^ v2;
    v0 += v3;
    v3 = std::rotl(v3, 21) ^ v0;
    v2 += v1;
    v1 = std::rotl(v1, 17) ^ v2;
    v2 = std::rotl(v2, 32);
  }

  void absorb(uint64_t word) {
    v3 ^= word;
    round();
    v0 ^= word;
  }
};

std::string lower_case(std::string_view text) {
  std::string lowered;
  while (!text.empty()) {
    const auto character = take_character(text);
    append_character(
        lowered, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(character.value_or(U'\uFFFD')))));
  }
  return lowered;
}

}  // namespace

uint64_t siphash13(ByteView bytes) {
  SipState state;
  const size_t whole = bytes.size() / 8 * 8;
  for (size_t at = 0; at < whole; at += 8) state.absorb(load_le<uint64_t>(bytes.data() + at));
  uint64_t last = uint64_t{bytes.size() & 0xFF} << 56;
  for (size_t at = whole; at < bytes.size(); ++at) last |= uint64_t{bytes[at]} << (8 * (at - whole));
  state.absorb(last);
  state.v2 ^= 0xFF;
  for (int i = 0; i < 3; ++i) state.round();
  return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

std::string instance_key_of_text(std::string_view path_text) {
  std::string hashed = lower_case(path_text);
  hashed.push_back(static_cast<char>(0xFF));
  return std::format("{:016x}", siphash13(bytes_of(hashed)));
}

std::string instance_key(const Path& executable) { return instance_key_of_text(path_text(executable)); }

}  // namespace tavrel::shell
