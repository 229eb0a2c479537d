#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"

// The compact binary layout of the media session's messages: little-endian integers, texts and byte strings as a
// u64 length and their bytes, lists as a u64 count and their items, enums as a u32 variant index.
namespace tavrel::quic {

// Reads pieces off a message body. Every read fails once the body ends before the piece does; nothing it reserves
// is sized by a count the peer wrote.
class CompactReader {
 public:
  explicit CompactReader(ByteView body) : rest_(body) {}

  Result<uint8_t> u8();
  Result<uint16_t> u16();
  Result<uint32_t> u32();
  Result<uint64_t> u64();
  Result<bool> boolean();                    // one byte, 0 or 1
  Result<bool> option_tag();                 // one byte, 0 absent or 1 present
  Result<uint32_t> variant(uint32_t count);  // a u32 below `count`
  Result<Bytes> bytes();
  Result<ByteView> byte_view();  // a byte string's bytes where they lie, uncopied
  Result<std::string> text();    // must be UTF-8
  Result<std::vector<std::string>> texts();

  size_t remaining() const { return rest_.size(); }

 private:
  Result<ByteView> take(size_t count, std::string_view what);

  ByteView rest_;
};

// Writes pieces in the same layout.
class CompactWriter {
 public:
  explicit CompactWriter(Bytes& out) : out_(out) {}

  void u8(uint8_t value) { out_.push_back(value); }
  void u16(uint16_t value) { append_le(out_, value); }
  void u32(uint32_t value) { append_le(out_, value); }
  void u64(uint64_t value) { append_le(out_, value); }
  void bytes(ByteView value);
  void text(std::string_view value) { bytes(bytes_of(value)); }

  static size_t text_size(std::string_view value) { return 8 + value.size(); }

 private:
  Bytes& out_;
};

}  // namespace tavrel::quic
