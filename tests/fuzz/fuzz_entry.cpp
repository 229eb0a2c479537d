// libFuzzer's entry point for a program of one target.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_target.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tavrel::fuzz::Run run = [] {
    if (tavrel::fuzz::targets().size() != 1) tavrel::fuzz::check_failed("one target per program", __FILE__, __LINE__);
    return tavrel::fuzz::targets().front().run;
  }();
  run(tavrel::ByteView(data, size));
  return 0;
}
