#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/base/bytes.hpp"

// The little CBOR that authenticator answers need: definite lengths, no tags, bounded in depth and item count
// so that hostile input costs no more than its own size.
namespace tavrel::webauthn::cbor {

enum class CborError {
  Truncated = 0,    // the input ends inside an item, or a list announces more items than bytes remain
  Unsupported = 1,  // indefinite lengths, reserved values, tags, simple values other than 20 to 23
  TooDeep = 2,      // nesting below 16 levels, or more than 10,000 items
  BadText = 3,      // a text that is not UTF-8
  Trailing = 4,     // bytes left after the one value
};

struct CborValue;

struct Negative {
  uint64_t n;  // the integer -1 - n
  bool operator==(const Negative&) const = default;
};
struct Null {
  bool operator==(const Null&) const = default;
};
struct Undefined {
  bool operator==(const Undefined&) const = default;
};
struct Float {
  uint64_t bits;  // of a half, single or double float, as written
  bool operator==(const Float&) const = default;
};
struct MapEntry;
using Array = std::vector<CborValue>;
using Map = std::vector<MapEntry>;  // a pair of two values it contains is more than some compilers can declare

struct CborValue {
  std::variant<uint64_t, Negative, Bytes, std::string, Array, Map, bool, Null, Undefined, Float> content;
  ByteView encoding;  // the value's own bytes, within the input it was read from

  // Integers, texts and the like by value; lists item by item, by value and by identical encoding.
  bool operator==(const CborValue& other) const;

  const Map* map() const { return std::get_if<Map>(&content); }
  const Bytes* bytes() const { return std::get_if<Bytes>(&content); }
  const std::string* text() const { return std::get_if<std::string>(&content); }
  std::optional<int64_t> integer() const;  // when it is one and fits in 64 signed bits
};

// One key and its value, by the names std::pair gives them.
struct MapEntry {
  CborValue first;
  CborValue second;
  bool operator==(const MapEntry&) const = default;
};

class CborReader {
 public:
  explicit CborReader(ByteView input) : input_(input) {}
  size_t position() const { return at_; }
  size_t remaining() const { return input_.size() - at_; }

 private:
  friend std::expected<CborValue, CborError> read_value(CborReader& reader, unsigned depth);
  ByteView input_;
  size_t at_ = 0;
  size_t items_ = 0;
};

std::expected<CborValue, CborError> read_value(CborReader& reader, unsigned depth);
std::expected<CborValue, CborError> read_all(ByteView bytes);  // the one value that fills the bytes exactly

Bytes encode_head(uint8_t major_type, uint64_t argument);  // the shortest form
Bytes encode_text(std::string_view text);
Bytes encode_bytes(ByteView bytes);
Bytes encode_map(const std::vector<std::pair<Bytes, Bytes>>& pairs);  // pre-encoded, in the order given

// The value of the first pair whose key is that integer.
const CborValue* map_get_int(const Map& map, int64_t key);
const CborValue* map_get_text(const Map& map, std::string_view key);

}  // namespace tavrel::webauthn::cbor
