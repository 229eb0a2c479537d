#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "common/base/bytes.hpp"

// A fuzz target hands outside bytes to one of the product's readers and checks what must hold whatever they are:
//
//   TAVREL_FUZZ_TARGET(stun) {
//     auto message = nat::decode(input, key);
//     ...
//   }
//
// A sanitizer's report or a failed FUZZ_CHECK ends the process, which is what both libFuzzer and the corpus
// replay take as a finding.
namespace tavrel::fuzz {

using Run = void (*)(ByteView input);

struct Target {
  std::string_view name;
  Run run;
};

// Every target linked into this program, filled in by static initialisation before main.
inline std::vector<Target>& targets() {
  static std::vector<Target> all;
  return all;
}

struct Registration {
  Registration(std::string_view name, Run run) { targets().push_back({name, run}); }
};

// Many inputs in one: each piece behind a two-byte big-endian length, the last one cut to what is left.
inline std::vector<ByteView> split_pieces(ByteView input) {
  std::vector<ByteView> pieces;
  while (input.size() >= 2) {
    const size_t length = std::min<size_t>(load_be<uint16_t>(input.data()), input.size() - 2);
    pieces.push_back(input.subspan(2, length));
    input = input.subspan(2 + length);
  }
  return pieces;
}

[[noreturn]] inline void check_failed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: FUZZ_CHECK(%s) failed\n", file, line, condition);
  std::abort();
}

}  // namespace tavrel::fuzz

#define TAVREL_FUZZ_TARGET(name)                                                                       \
  static void fuzz_##name(::tavrel::ByteView input);                                                   \
  static const ::tavrel::fuzz::Registration fuzz_registration_##name(#name, fuzz_##name); /* NOLINT */ \
  static void fuzz_##name(::tavrel::ByteView input)

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::tavrel::fuzz::check_failed(#condition, __FILE__, __LINE__))
