// STUN datagrams as they arrive on the media socket. What reads as one of our messages, written again under the same
// key, reads as the same message.
#include "transport/nat/stun.hpp"

#include "fuzz/fuzz_target.hpp"

TAVREL_FUZZ_TARGET(stun) {
  using namespace tavrel::nat;
  // The seeds are signed with this key, so that the fuzzer starts from messages that pass the integrity check.
  const tavrel::ByteView key = tavrel::bytes_of("fuzzing key");
  auto message = decode(input, key);
  if (!message) {
    FUZZ_CHECK(!error_text(message.error()).empty());
    return;
  }
  FUZZ_CHECK(input.size() <= kMaxStunMessage);
  auto written = encode(*message, {}, key);
  FUZZ_CHECK(written.has_value());
  FUZZ_CHECK(decode(*written, key) == message);
}
