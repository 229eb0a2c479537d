#include "stream/wire/payload_codec.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::wire {
namespace {

TEST(PayloadCodec, ShortOrIncompressiblePayloadsStayRaw) {
  const Bytes short_text(255, 'a');
  EXPECT_EQ(encode_payload(short_text).form, PayloadForm::Raw);

  Bytes noise(1000);
  uint32_t state = 12345;
  for (auto& byte : noise) byte = static_cast<uint8_t>((state = state * 1103515245 + 12345) >> 24);
  const ClipboardWire raw = encode_payload(noise);
  EXPECT_EQ(raw.form, PayloadForm::Raw);
  EXPECT_EQ(decode_payload(raw, 1000), noise);
}

TEST(PayloadCodec, LongerPayloadsGoCompressedAndComeBack) {
  const Bytes text(256, 'a');
  const ClipboardWire wire = encode_payload(text);
  EXPECT_EQ(wire.form, PayloadForm::Zstd);
  EXPECT_LT(wire.bytes.size(), text.size());
  EXPECT_EQ(decode_payload(wire, 256), text);
}

TEST(PayloadCodec, RefusesWhatIsOverTheLimitOrBroken) {
  // 64 MiB of one letter compresses to a few kilobytes: the limit must hold before it is all expanded.
  const Bytes bomb(64 << 20, 'x');
  const ClipboardWire wire = encode_payload(bomb);
  EXPECT_EQ(test::outcome(decode_payload(wire, 1 << 20)), "compressed payload expands past the 1048576-byte limit");
  EXPECT_EQ(test::outcome(decode_payload(ClipboardWire{.bytes = Bytes(11)}, 10)),
            "payload is 11 bytes, over the 10-byte limit");
  ClipboardWire cut = encode_payload(Bytes(4096, 'y'));
  cut.bytes.resize(cut.bytes.size() / 2);
  EXPECT_NE(test::outcome(decode_payload(cut, 1 << 20)), "ok");
  EXPECT_NE(test::outcome(decode_payload(ClipboardWire{.form = PayloadForm::Zstd, .bytes = {1, 2, 3, 4}}, 100)), "ok");
}

}  // namespace
}  // namespace tavrel::wire
