#include "common/base/encoding.hpp"

#include "common/base/text.hpp"

namespace tavrel {
namespace {

// An alphabet of 2^bits digits.
struct Alphabet {
  std::string_view digits;
  unsigned bits;
};

constexpr Alphabet kBase64{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", 6};
constexpr Alphabet kBase64Url{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", 6};
constexpr Alphabet kHex{"0123456789abcdef", 4};

std::string encode(ByteView bytes, Alphabet alphabet) {
  const size_t mask = alphabet.digits.size() - 1;
  std::string text;
  uint32_t pending = 0;
  unsigned pending_bits = 0;
  for (uint8_t byte : bytes) {
    pending = pending << 8 | byte;
    for (pending_bits += 8; pending_bits >= alphabet.bits;) {
      pending_bits -= alphabet.bits;
      text += alphabet.digits[pending >> pending_bits & mask];
    }
  }
  if (pending_bits > 0) text += alphabet.digits[pending << (alphabet.bits - pending_bits) & mask];
  return text;
}

std::optional<Bytes> decode(std::string_view text, Alphabet alphabet) {
  Bytes bytes;
  uint32_t pending = 0;
  unsigned pending_bits = 0;
  for (char digit : text) {
    const size_t value = alphabet.digits.find(digit);
    if (value == std::string_view::npos) return std::nullopt;
    pending = pending << alphabet.bits | static_cast<uint32_t>(value);
    pending_bits += alphabet.bits;
    if (pending_bits >= 8) {
      pending_bits -= 8;
      bytes.push_back(static_cast<uint8_t>(pending >> pending_bits));
      pending &= (1u << pending_bits) - 1;
    }
  }
  if (pending_bits >= alphabet.bits || pending != 0) return std::nullopt;
  return bytes;
}

}  // namespace

std::string to_base64(ByteView bytes) {
  std::string text = encode(bytes, kBase64);
  return text.append((4 - text.size() % 4) % 4, '=');
}

std::optional<Bytes> from_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  if (!strip_suffix(text, "==")) strip_suffix(text, "=");
  return decode(text, kBase64);
}

std::string to_base64url(ByteView bytes) { return encode(bytes, kBase64Url); }

std::optional<Bytes> from_base64url(std::string_view text) { return decode(text, kBase64Url); }

std::string to_hex(ByteView bytes) { return encode(bytes, kHex); }

std::optional<Bytes> from_hex(std::string_view text) { return decode(ascii_lower(text), kHex); }

}  // namespace tavrel
