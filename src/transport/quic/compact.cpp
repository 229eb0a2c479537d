#include "transport/quic/compact.hpp"

#include <algorithm>

#include "common/base/text.hpp"

namespace tavrel::quic {

Result<ByteView> CompactReader::take(size_t count, std::string_view what) {
  if (rest_.size() < count) return fail("the input ended early, in {}", what);
  const auto piece = rest_.first(count);
  rest_ = rest_.subspan(count);
  return piece;
}

Result<uint8_t> CompactReader::u8() { return TRY(take(1, "a byte"))[0]; }
Result<uint16_t> CompactReader::u16() { return load_le<uint16_t>(TRY(take(2, "a u16")).data()); }
Result<uint32_t> CompactReader::u32() { return load_le<uint32_t>(TRY(take(4, "a u32")).data()); }
Result<uint64_t> CompactReader::u64() { return load_le<uint64_t>(TRY(take(8, "a u64")).data()); }

Result<bool> CompactReader::boolean() {
  const uint8_t value = TRY(u8());
  if (value > 1) return fail("a bool of {}", value);
  return value == 1;
}

Result<bool> CompactReader::option_tag() {
  const uint8_t value = TRY(u8());
  if (value > 1) return fail("an option tag of {}", value);
  return value == 1;
}

Result<uint32_t> CompactReader::variant(uint32_t count) {
  const uint32_t index = TRY(u32());
  if (index >= count) return fail("variant index {} of an enum of {}", index, count);
  return index;
}

Result<Bytes> CompactReader::bytes() { return to_bytes(TRY(byte_view())); }

Result<ByteView> CompactReader::byte_view() {
  const uint64_t length = TRY(u64());
  // The length is checked against what is there before anything is reserved.
  if (length > rest_.size()) return fail("the input ended early, in a byte string of {}", length);
  return take(static_cast<size_t>(length), "a byte string");
}

Result<std::string> CompactReader::text() {
  const Bytes raw = TRY(bytes());
  std::string value(text_of(raw));
  if (!is_utf8(value)) return fail("a text that is not UTF-8");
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
