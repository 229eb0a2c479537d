#include <gtest/gtest.h>

#include "common/base/encoding.hpp"
#include "common/crypto/digest.hpp"
#include "transport/nat/stun.hpp"

namespace tavrel::nat {
namespace {

using enum StunError::Kind;

Bytes hex(std::string_view text) { return from_hex(text).value(); }

quic::SocketAddress address(std::string_view text) { return quic::SocketAddress::parse(text).value(); }

std::string outcome(ByteView datagram, ByteView key) {
  const auto message = decode(datagram, key);
  if (!message) return error_text(message.error());
  if (const auto* success = std::get_if<BindingSuccess>(&*message)) return "success " + success->mapped.text();
  return "request";
}

// RFC 5769's samples, whose integrity is the older HMAC-SHA1 (type 0x0008, which this reader skips). Their
// published fingerprints are checked where they stand; adding MESSAGE-INTEGRITY-SHA256 after them, computed here
// with nothing but the digest, makes them messages of ours.
constexpr std::string_view kRfc5769Request =
    "000100582112a442b7e7a701bc34d686fa87dfae802200105354554e20746573742063 6c69656e74002400046e0001ff"
    "80290008932ff9b151263b36000600096576746a3a68367659202020000800149aeaa70cbfd8cb56781ef2b5b2d3f249c1"
    "b571a280280004e57a3bcf";
constexpr std::string_view kRfc5769Ipv4Answer =
    "0101003c2112a442b7e7a701bc34d686fa87dfae8022000b7465737420766563746f7220002000080001a147e112a64300"
    "0800142b91f599fd9e90c38c7489f92af9ba53f06be7d780280004c07d4c96";
constexpr std::string_view kRfc5769Ipv6Answer =
    "010100482112a442b7e7a701bc34d686fa87dfae8022000b7465737420766563746f722000200014000 2a1470113a9fa"
    "a5d3f179bc25f4b5bed2b9d900080014a382954e4be67bf11784c97c8292c275bfe3ed4180280004c8fb0b4c";

Bytes sample(std::string_view spaced) {
  std::string text(spaced);
  std::erase(text, ' ');
  return hex(text);
}

Bytes with_sha256_integrity(Bytes message, ByteView key) {
  const size_t at = message.size();
  store_be(&message[2], static_cast<uint16_t>(at + 36 - 20));
  const auto value = crypto::hmac_sha256(key, message);
  append(message, hex("001c0020"));
  append(message, value);
  return message;
}

TEST(Stun, ReadsThePublishedSamples) {
  const Bytes key = hex("0102");
  const TransactionId rfc_id = {0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34, 0xd6, 0x86, 0xfa, 0x87, 0xdf, 0xae};

  // Their fingerprints hold: what is missing is only our integrity attribute.
  for (std::string_view text : {kRfc5769Request, kRfc5769Ipv4Answer, kRfc5769Ipv6Answer}) {
    EXPECT_EQ(outcome(sample(text), key), "MissingAttribute(28)");
    Bytes spoilt = sample(text);
    spoilt[26] ^= 0x20;  // a letter of SOFTWARE, which the fingerprint covers
    EXPECT_EQ(outcome(spoilt, key), "BadFingerprint");
  }

  EXPECT_EQ(decode(with_sha256_integrity(sample(kRfc5769Request), key), key), StunMessage(BindingRequest{rfc_id}));
  EXPECT_EQ(decode(with_sha256_integrity(sample(kRfc5769Ipv4Answer), key), key),
            StunMessage(BindingSuccess{address("192.0.2.1:32853"), rfc_id}));
  EXPECT_EQ(decode(with_sha256_integrity(sample(kRfc5769Ipv6Answer), key), key),
            StunMessage(BindingSuccess{address("[2001:db8:1234:5678:11:2233:4455:6677]:32853"), rfc_id}));
}

// Messages written by the test deployment's own STUN code, with the transaction id 01..0c and this key.
const Bytes kKey = bytes_of("media-token") | std::ranges::to<Bytes>();
constexpr TransactionId kId = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

struct Written {
  StunMessage message;
  StunExtras extras;
  std::string_view bytes;
};

TEST(Stun, WritesAndReadsWhatTheDeploymentDoes) {
  const Written cases[] = {
      {BindingRequest{kId},
       {},
       "0001002c2112a4420102030405060708090a0b0c001c0020f04bd1c90b8f543795a9e0236eace4e90e1117e75d37b014141a64bc3e86d68"
       "9"
       "80280004c8af9699"},
      {BindingRequest{kId},
       {.username = "s1:desk-7"},
       "0001003c2112a4420102030405060708090a0b0c0006000973313a6465736b2d37000000001c0020f26b43a46826ec3e1763e57bca0a3d2"
       "8"
       "43d508dccc4d3d9e4b60308ac5216ee5802800044ba94d61"},
      {BindingRequest{kId},
       {.username = "abcde", .marker = true},
       "0001003c2112a4420102030405060708090a0b0c000600056162636465000000c0b10000001c0020af5f2a27b0123503d3101af18e1841b"
       "a"
       "837862fcc068c949f049bff6af52689980280004c5d75011"},
      {BindingSuccess{address("198.51.100.7:40000"), kId},
       {},
       "010100382112a4420102030405060708090a0b0c002000080001bd52e721c045001c002059f65cafcee15efbaf49b960d842cedff52fdbe"
       "2"
       "03ff4919391584bf59cc0cd18028000464b855ad"},
      {BindingSuccess{address("[2001:db8::5]:443"), kId},
       {},
       "010100442112a4420102030405060708090a0b0c00200014000220a90113a9fa0102030405060708090a0b09001c00206edb5ea3d2a3374"
       "e"
       "ed2b59aa1bba5d05d7402ab35df976465d02689c69293196802800049a3d5067"},
  };
  for (const Written& written : cases) {
    EXPECT_EQ(to_hex(encode(written.message, written.extras, kKey).value()), written.bytes);
    EXPECT_EQ(decode(hex(written.bytes), kKey), written.message) << written.bytes;
  }
}

TEST(Stun, ReadsAnIpv4MappedAnswerAsTheIpv4AddressItCarries) {
  const Bytes mapped = hex(
      "010100442112a4420102030405060708090a0b0c002000140002329a2112a442010203040506f8f7c90a090b001c00203c335a111b10c4e0"
      "5af80e24f5d68d54c9fdd5024537f157488ae16d85907e8a802800046001f8eb");
  EXPECT_EQ(outcome(mapped, kKey), "success 192.0.2.7:5000");
}

TEST(Stun, TakesAttributesInAnyOrderUpToTheIntegrity) {
  // A fingerprint before the integrity counts; two after it are both checked.
  EXPECT_EQ(outcome(hex("010100382112a4420102030405060708090a0b0c802800043e47c28a0020000800012115e112a643001c0020faf889"
                        "f33ff096ed2cbba0baf6cb621f9f89e233ee691c693b35abba15ab6b69"),
                    kKey),
            "success 192.0.2.1:7");
  Bytes two = hex(
      "000100342112a4420102030405060708090a0b0c001c0020f04bd1c90b8f543795a9e0236eace4e90e1117e75d37b014141a64bc3e86d689"
      "80280004c8af96998028000462bcae48");
  EXPECT_EQ(outcome(two, kKey), "request");
  two.back() ^= 1;
  EXPECT_EQ(outcome(two, kKey), "BadFingerprint");
}

TEST(Stun, RefusesEachFaultWithItsError) {
  const Bytes request = hex(
      "0001002c2112a4420102030405060708090a0b0c001c0020f04bd1c90b8f543795a9e0236eace4e90e1117e75d37b014141a64bc3e86d689"
      "80280004c8af9699");
  auto changed = [&](size_t at, uint8_t value) {
    Bytes copy = request;
    copy[at] = value;
    return copy;
  };
  Bytes header_only(request.begin(), request.begin() + 20);
  store_be(&header_only[2], uint16_t{0});
  Bytes odd_length(50);
  std::copy_n(request.begin(), 20, odd_length.begin());
  store_be(&odd_length[2], uint16_t{30});
  Bytes past_end = request;
  store_be(&past_end[22], uint16_t{0x30});  // the integrity attribute claims more than there is

  const std::pair<Bytes, std::string_view> cases[] = {
      {Bytes(request.begin(), request.begin() + 19), "TooShort"},
      {changed(0, 0x40), "NotStun"},
      {changed(4, 0x22), "BadCookie"},
      {odd_length, "LengthMismatch"},
      {Bytes(request.begin(), request.end() - 4), "LengthMismatch"},
      {header_only, "MissingAttribute(28)"},
      {past_end, "MalformedAttribute(28)"},
      {changed(30, request[30] ^ 1), "BadIntegrity"},
      {changed(request.size() - 1, request.back() ^ 1), "BadFingerprint"},
      // Written by the deployment: an authentic error answer, the same unsigned, a success without an address,
      // an IPv4 address of 12 bytes, family 3, a username after the integrity, and no fingerprint.
      {hex("0111002c2112a4420102030405060708090a0b0c001c0020188a1a3f315b0527d169914dbfa3dcabc063f2babc432e301287fdb66c"
           "2527dd80280004003fe836"),
       "UnsupportedMethod(273)"},
      {hex("011100082112a4420102030405060708090a0b0c802800042d05f980"), "MissingAttribute(28)"},
      {hex("0101002c2112a4420102030405060708090a0b0c001c002064440111d7ff1bac7dd9c4d9555d90720d701a558692aae7da55990ca3f"
           "a"
           "efd280280004d9d4bae9"),
       "MissingAttribute(32)"},
      {hex("0101003c2112a4420102030405060708090a0b0c0020000c00012113e112a64300000000001c0020307d1e4cd14372bad380a1a4739"
           "a"
           "6c33396a690ebffdbff9c27e21ef16b1f0488028000457939d43"),
       "MalformedAttribute(32)"},
      {hex("010100382112a4420102030405060708090a0b0c0020000800032113e112a643001c002037292d9e466f1b055404751ee52c7a45c77"
           "a"
           "432c03b2cb042ae21c0ed3dd5eef80280004f44e5949"),
       "MalformedAttribute(32)"},
      {hex("000100342112a4420102030405060708090a0b0c001c0020f04bd1c90b8f543795a9e0236eace4e90e1117e75d37b014141a64bc3e8"
           "6"
           "d689000600046c617465802800042f7e7312"),
       "AttributeAfterIntegrity(6)"},
      {hex("000100242112a4420102030405060708090a0b0c001c0020f04bd1c90b8f543795a9e0236eace4e90e1117e75d37b014141a64bc3e8"
           "6"
           "d689"),
       "MissingAttribute(32808)"},
  };
  for (const auto& [datagram, expected] : cases) EXPECT_EQ(outcome(datagram, kKey), expected) << to_hex(datagram);
  EXPECT_EQ(outcome(request, bytes_of("another-token")), "BadIntegrity");
}

TEST(Stun, RefusesAUsernameThatOverflowsTheLengthField) {
  const std::string fits(0xFFFC - 44 - 4, 'u');
  const Bytes written = encode(BindingRequest{kId}, {.username = fits}, kKey).value();
  EXPECT_EQ(written.size(), kMaxStunMessage);
  EXPECT_EQ(outcome(written, kKey), "request");
  EXPECT_FALSE(encode(BindingRequest{kId}, {.username = fits + "u"}, kKey));
}

TEST(Stun, DrawsFreshTransactionIds) { EXPECT_NE(random_transaction_id(), random_transaction_id()); }

}  // namespace
}  // namespace tavrel::nat
