#include "transport/nat/stun.hpp"

#include <algorithm>

#include "common/base/enum_table.hpp"
#include "common/base/process.hpp"
#include "common/crypto/digest.hpp"

namespace tavrel::nat {
namespace {

// The layout, big-endian throughout: a 20-byte header (type, the length of what follows it, the cookie and the
// transaction id), then attributes of a type, a length and a value padded with zeros to a multiple of 4.
constexpr size_t kHeader = 20;
constexpr uint32_t kCookie = 0x2112A442;
constexpr uint16_t kBindingRequest = 0x0001;
constexpr uint16_t kBindingSuccess = 0x0101;

constexpr uint16_t kXorMappedAddress = 0x0020;
constexpr uint16_t kUsername = 0x0006;
constexpr uint16_t kMarker = 0xC0B1;
constexpr uint16_t kIntegrity = 0x001C;
constexpr uint16_t kFingerprint = 0x8028;

constexpr size_t kIntegrityLength = 32;
constexpr size_t kFingerprintLength = 4;
constexpr uint32_t kFingerprintXor = 0x5354554E;  // "STUN"
constexpr uint8_t kFamilyV4 = 0x01;
constexpr uint8_t kFamilyV6 = 0x02;

constexpr size_t padded(size_t length) { return (length + 3) & ~size_t{3}; }

// CRC-32 of IEEE 802.3, as FINGERPRINT takes it: reflected polynomial 0xEDB88320, all ones in and out.
constexpr std::array<uint32_t, 256> kCrcTable = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) value = (value >> 1) ^ ((value & 1) ? 0xEDB88320u : 0);
    table[i] = value;
  }
  return table;
}();

uint32_t crc32(ByteView bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (const uint8_t byte : bytes) crc = kCrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFF;
}

void set_length(std::span<uint8_t> message, size_t length) { store_be(&message[2], static_cast<uint16_t>(length)); }

void append_attribute(Bytes& out, uint16_t type, ByteView value) {
  append_be(out, type);
  append_be(out, static_cast<uint16_t>(value.size()));
  append(out, value);
  out.resize(out.size() + padded(value.size()) - value.size());
}

// What the address and port are XORed with: the cookie, then for IPv6 the transaction id.
std::array<uint8_t, 16> address_mask(const TransactionId& transaction) {
  std::array<uint8_t, 16> mask{};
  store_be(mask.data(), kCookie);
  std::ranges::copy(transaction, mask.begin() + 4);
  return mask;
}

Bytes xor_mapped_address(const quic::SocketAddress& mapped, const TransactionId& transaction) {
  const bool v4 = mapped.family == quic::SocketAddress::Family::V4;
  const auto mask = address_mask(transaction);
  Bytes value{0, v4 ? kFamilyV4 : kFamilyV6};
  append_be(value, static_cast<uint16_t>(mapped.port ^ (kCookie >> 16)));
  for (size_t i = 0; i < (v4 ? 4u : 16u); ++i) value.push_back(mapped.ip[i] ^ mask[i]);
  return value;
}

std::optional<quic::SocketAddress> read_xor_mapped_address(ByteView value, const TransactionId& transaction) {
  if (value.size() < 4) return std::nullopt;
  const uint8_t family = value[1];
  if (!(family == kFamilyV4 && value.size() == 8) && !(family == kFamilyV6 && value.size() == 20)) {
    return std::nullopt;
  }
  const auto port = static_cast<uint16_t>(load_be<uint16_t>(&value[2]) ^ (kCookie >> 16));
  const auto mask = address_mask(transaction);
  std::array<uint8_t, 16> ip{};
  for (size_t i = 0; i + 4 < value.size(); ++i) ip[i] = value[4 + i] ^ mask[i];
  if (family == kFamilyV4) return quic::SocketAddress::v4({ip[0], ip[1], ip[2], ip[3]}, port);
  // An IPv4-mapped answer is an IPv4 address, and only dials as one.
  return quic::SocketAddress::v6(ip, port).unmapped();
}

uint16_t message_type(const StunMessage& message) {
  return std::holds_alternative<BindingRequest>(message) ? kBindingRequest : kBindingSuccess;
}

// The message up to `end` with its length field saying that it stops at `stop`: what an integrity value or a
// fingerprint at that place was computed over.
Bytes patched_prefix(ByteView datagram, size_t end, size_t stop) {
  Bytes prefix(datagram.begin(), datagram.begin() + static_cast<ptrdiff_t>(end));
  set_length(prefix, stop - kHeader);
  return prefix;
}

struct Walk {
  std::optional<quic::SocketAddress> mapped;
  bool integrity = false;
  bool fingerprint = false;
};

std::expected<Walk, StunError> walk_attributes(ByteView datagram, ByteView key, const TransactionId& transaction) {
  using enum StunError::Kind;
  Walk walk;
  for (size_t at = kHeader; at + 4 <= datagram.size();) {
    const uint16_t type = load_be<uint16_t>(&datagram[at]);
    const size_t length = load_be<uint16_t>(&datagram[at + 2]);
    const size_t end = at + 4 + length;
    if (end > datagram.size()) return std::unexpected(StunError{MalformedAttribute, type});
    if (walk.integrity && type != kFingerprint) return std::unexpected(StunError{AttributeAfterIntegrity, type});
    const ByteView value = datagram.subspan(at + 4, length);
    if (type == kIntegrity) {
      const auto expected = integrity(key, patched_prefix(datagram, at, end));
      if (length != kIntegrityLength || !crypto::equal_in_constant_time(value, expected)) {
        return std::unexpected(StunError{BadIntegrity});
      }
      walk.integrity = true;
    } else if (type == kXorMappedAddress) {
      walk.mapped = read_xor_mapped_address(value, transaction);
      if (!walk.mapped) return std::unexpected(StunError{MalformedAttribute, type});
    } else if (type == kFingerprint) {
      if (length != kFingerprintLength) return std::unexpected(StunError{MalformedAttribute, type});
      if ((crc32(patched_prefix(datagram, at, end)) ^ kFingerprintXor) != load_be<uint32_t>(value.data())) {
        return std::unexpected(StunError{BadFingerprint});
      }
      walk.fingerprint = true;
    }
    at = at + 4 + padded(length);
  }
  return walk;
}

}  // namespace

std::string error_text(const StunError& error) {
  using enum StunError::Kind;
  static constexpr EnumTable<StunError::Kind> kNames({"TooShort", "NotStun", "BadCookie", "LengthMismatch",
                                                      "UnsupportedMethod", "MissingAttribute", "MalformedAttribute",
                                                      "BadIntegrity", "BadFingerprint", "AttributeAfterIntegrity"});
  const std::string_view name = kNames[error.kind];
  switch (error.kind) {
    case UnsupportedMethod:
    case MissingAttribute:
    case MalformedAttribute:
    case AttributeAfterIntegrity:
      return std::format("{}({})", name, error.number);
    default:
      return std::string(name);
  }
}

TransactionId random_transaction_id() {
  TransactionId id{};
  fill_random(id);
  return id;
}

std::array<uint8_t, 32> integrity(ByteView key, ByteView bytes) { return crypto::hmac_sha256(key, bytes); }

Result<Bytes> encode(const StunMessage& message, const StunExtras& extras, ByteView key) {
  const TransactionId& transaction = std::visit([](const auto& form) -> auto& { return form.transaction; }, message);
  Bytes out;
  out.reserve(128);
  append_be(out, message_type(message));
  append_be(out, uint16_t{0});
  append_be(out, kCookie);
  append(out, transaction);
  if (const auto* success = std::get_if<BindingSuccess>(&message)) {
    append_attribute(out, kXorMappedAddress, xor_mapped_address(success->mapped, transaction));
  }
  if (extras.username) append_attribute(out, kUsername, bytes_of(*extras.username));
  if (extras.marker) append_attribute(out, kMarker, {});
  // The length field has 16 bits; a username that overflows it would make a message that no reader takes.
  if (out.size() + 4 + kIntegrityLength + 4 + kFingerprintLength > kMaxStunMessage) {
    return fail("a STUN username of {} bytes does not fit in one message", extras.username->size());
  }

  set_length(out, out.size() - kHeader + 4 + kIntegrityLength);
  append_attribute(out, kIntegrity, integrity(key, out));
  set_length(out, out.size() - kHeader + 4 + kFingerprintLength);
  Bytes fingerprint;
  append_be(fingerprint, crc32(out) ^ kFingerprintXor);
  append_attribute(out, kFingerprint, fingerprint);
  return out;
}

std::expected<StunMessage, StunError> decode(ByteView datagram, ByteView key) {
  using enum StunError::Kind;
  if (datagram.size() < kHeader) return std::unexpected(StunError{TooShort});
  if (datagram[0] >= 4) return std::unexpected(StunError{NotStun});
  if (load_be<uint32_t>(&datagram[4]) != kCookie) return std::unexpected(StunError{BadCookie});
  const size_t length = load_be<uint16_t>(&datagram[2]);
  if (length % 4 != 0 || length + kHeader != datagram.size()) return std::unexpected(StunError{LengthMismatch});

  TransactionId transaction{};
  std::ranges::copy(datagram.subspan(8, transaction.size()), transaction.begin());
  const auto walk = walk_attributes(datagram, key, transaction);
  if (!walk) return std::unexpected(walk.error());
  if (!walk->integrity) return std::unexpected(StunError{MissingAttribute, kIntegrity});
  if (!walk->fingerprint) return std::unexpected(StunError{MissingAttribute, kFingerprint});

  const uint16_t type = load_be<uint16_t>(&datagram[0]);
  if (type == kBindingRequest) return BindingRequest{transaction};
  if (type != kBindingSuccess) return std::unexpected(StunError{UnsupportedMethod, type});
  if (!walk->mapped) return std::unexpected(StunError{MissingAttribute, kXorMappedAddress});
  return BindingSuccess{*walk->mapped, transaction};
}

}  // namespace tavrel::nat
