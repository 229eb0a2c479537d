// The media stream's messages from the host, the clipboard lane's updates and the bodies of datagrams. Whatever
// reads as a message is written back and must read as the very same bytes again.
#include "fuzz/fuzz_target.hpp"
#include "stream/wire/message_codec.hpp"
#include "stream/wire/message_layouts.hpp"
#include "stream/wire/payload_codec.hpp"

namespace tavrel::wire {
namespace {

template <class T>
void check_round_trip(const Result<T>& value) {
  if (!value) return;
  const Bytes written = encode(*value);
  auto again = decode<T>(WireReader(SharedBytes(written)));
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(encode(*again) == written);
}

}  // namespace
}  // namespace tavrel::wire

TAVREL_FUZZ_TARGET(wire) {
  using namespace tavrel::wire;
  const tavrel::SharedBytes body(tavrel::to_bytes(input));
  check_round_trip(decode_host_message(body));
  check_round_trip(decode_audio_datagram(body));
  check_round_trip(decode_video_packet(body));

  auto update = decode_clipboard_update(input);
  check_round_trip(update);
  if (update) {
    constexpr size_t kLimit = 256 * 1024;
    if (auto payload = decode_payload(*update, kLimit)) FUZZ_CHECK(payload->size() <= kLimit);
  }
}
