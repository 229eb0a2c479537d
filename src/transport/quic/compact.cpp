#include "transport/quic/compact.hpp"

#include <algorithm>

#include "common/base/text.hpp"

namespace tavrel::quic {

// The failure texts are the wire's own, which logs and peers of this layout know.
constexpr std::string_view kEndedEarly = "io error: unexpected end of file";

Result<ByteView> CompactReader::take(size_t count) {
  if (rest_.size() < count) return fail(kEndedEarly);
  const auto piece = rest_.first(count);
  rest_ = rest_.subspan(count);
  return piece;
}

Result<uint8_t> CompactReader::u8() { return TRY(take(1))[0]; }
Result<uint16_t> CompactReader::u16() { return load_le<uint16_t>(TRY(take(2)).data()); }
Result<uint32_t> CompactReader::u32() { return load_le<uint32_t>(TRY(take(4)).data()); }
Result<uint64_t> CompactReader::u64() { return load_le<uint64_t>(TRY(take(8)).data()); }

Result<bool> CompactReader::boolean() {
  const uint8_t value = TRY(u8());
  if (value > 1) return fail("invalid u8 while decoding bool, expected 0 or 1, found {}", value);
  return value == 1;
}

Result<bool> CompactReader::option_tag() {
  const uint8_t value = TRY(u8());
  if (value > 1) return fail("tag for enum is not valid, found {}", value);
  return value == 1;
}

Result<uint32_t> CompactReader::variant(uint32_t count) {
  const uint32_t index = TRY(u32());
  if (index >= count) return fail("invalid value: integer {}, expected variant index 0 <= i < {}", index, count);
  return index;
}

Result<Bytes> CompactReader::bytes() { return to_bytes(TRY(byte_view())); }

Result<ByteView> CompactReader::byte_view() {
  const uint64_t length = TRY(u64());
  // The length is checked against what is there before anything is reserved.
  if (length > rest_.size()) return fail(kEndedEarly);
  return take(static_cast<size_t>(length));
}

Result<std::string> CompactReader::text() {
  const uint64_t length = TRY(u64());
  if (length > rest_.size()) return fail("io error: ");
  std::string value(text_of(TRY(take(static_cast<size_t>(length)))));
  if (const size_t valid = valid_utf8_prefix(value); valid < value.size()) {
    return fail("string is not valid utf8: invalid UTF-8 from byte {}", valid);
  }
  return value;
}

Result<std::vector<std::string>> CompactReader::texts() {
  const uint64_t count = TRY(u64());
  std::vector<std::string> values;
  // Each text takes at least its 8-byte length: a count beyond that cannot be true, and reserves nothing.
  values.reserve(static_cast<size_t>(std::min<uint64_t>(count, rest_.size() / 8)));
  for (uint64_t i = 0; i < count; ++i) values.push_back(TRY(text()));
  return values;
}

void CompactWriter::bytes(ByteView value) {
  u64(value.size());
  append(out_, value);
}

}  // namespace tavrel::quic
