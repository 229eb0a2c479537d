#include <gmock/gmock.h>

#include "common/base/encoding.hpp"
#include "common/crypto/digest.hpp"
#include "redirect/webauthn/response.hpp"

namespace tavrel::webauthn {
namespace {

using cbor::CborError;

Bytes text_key(std::string_view text) { return cbor::encode_text(text); }
Bytes int_key(int64_t value) { return value >= 0 ? cbor::encode_head(0, value) : cbor::encode_head(1, -1 - value); }

Bytes cose_key(int64_t kty, int64_t crv, int64_t alg, size_t coordinate = 32, bool with_y = true) {
  std::vector<std::pair<Bytes, Bytes>> pairs{{int_key(1), int_key(kty)},
                                             {int_key(3), int_key(alg)},
                                             {int_key(-1), int_key(crv)},
                                             {int_key(-2), cbor::encode_bytes(Bytes(coordinate, 0x11))}};
  if (with_y) pairs.push_back({int_key(-3), cbor::encode_bytes(Bytes(coordinate, 0x22))});
  return cbor::encode_map(pairs);
}

// Authenticator data for the RP id, with a credential and key when one is given.
Bytes auth_data(std::string_view rp_id, uint8_t flags, ByteView key = {}, Bytes credential_id = {7, 7, 7}) {
  const auto hash = crypto::sha256_digest(bytes_of(rp_id));
  Bytes out(hash.begin(), hash.end());
  out.push_back(flags);
  append(out, Bytes{0, 0, 0, 9});
  if (flags & 0x40) {
    append(out, Bytes(16, 0xAA));
    out.push_back(static_cast<uint8_t>(credential_id.size() >> 8));
    out.push_back(static_cast<uint8_t>(credential_id.size()));
    append(out, credential_id);
    append(out, key);
  }
  return out;
}

Bytes attestation(std::string_view format, ByteView auth) {
  return cbor::encode_map({{text_key("fmt"), cbor::encode_text(format)},
                           {text_key("attStmt"), cbor::encode_map({{text_key("alg"), int_key(-7)}})},
                           {text_key("authData"), cbor::encode_bytes(auth)}});
}

CreateRequest registration() {
  CreateRequest request;
  request.origin = "https://www.bank.example";
  request.rp_id = "bank.example";
  request.challenge = Bytes(16, 0);
  request.algorithms = {-7, -257};
  return request;
}

TEST(ClientData, IsWrittenFromTheTemplate) {
  GetRequest request{.origin = "https://bank.example:8443", .challenge = Bytes(16, 0xFF), .cross_origin = true};
  EXPECT_EQ(client_data_json(request),
            R"({"type":"webauthn.get","challenge":"_____________________w","origin":"https://bank.example:8443",)"
            R"("crossOrigin":true})");
  EXPECT_THAT(client_data_json(registration()), testing::StartsWith(R"({"type":"webauthn.create",)"));
}

TEST(CredentialAnswer, HidesAnAttestationThePageDidNotAskFor) {
  const Bytes key = cose_key(2, 1, -7);
  const Bytes auth = auth_data("bank.example", 0x45, key);
  const Bytes packed = attestation("packed", auth);
  Bytes zeroed = auth;
  std::fill_n(zeroed.begin() + 37, 16, 0);

  auto answer = credential_json(registration(), packed, bytes_of("{}"), 3, ResidentKey::Unknown);
  ASSERT_TRUE(answer) << answer.error().message;
  const std::string none = to_base64url(encode_none_attestation(zeroed));
  EXPECT_EQ(*answer, std::format(R"({{"authenticatorAttachment":"platform","clientExtensionResults":{{}},)"
                                 R"("id":"BwcH","rawId":"BwcH","response":{{"attestationObject":"{}",)"
                                 R"("authenticatorData":"{}","clientDataJSON":"e30","publicKey":"{}",)"
                                 R"("publicKeyAlgorithm":-7,"transports":["internal"]}},"type":"public-key"}})",
                                 none, to_base64url(zeroed), to_base64url(*cose_to_spki(*cbor::read_all(key)))));
  EXPECT_THAT(to_hex(encode_none_attestation(zeroed)), testing::StartsWith("a363666d74646e6f6e6567"));

  CreateRequest asked = registration();
  asked.attestation = true;
  asked.cred_props = true;
  answer = credential_json(asked, packed, bytes_of("{}"), 4, ResidentKey::Yes);
  ASSERT_TRUE(answer);
  EXPECT_THAT(*answer, testing::HasSubstr(std::format(R"("attestationObject":"{}","authenticatorData":"{}")",
                                                      to_base64url(packed), to_base64url(auth))));
  EXPECT_THAT(*answer,
              testing::HasSubstr(
                  R"("authenticatorAttachment":"cross-platform","clientExtensionResults":{"credProps":{"rk":true}})"));
  EXPECT_THAT(*answer, testing::HasSubstr(R"("transports":["hybrid"])"));
}

TEST(CredentialAnswer, GivesEachKeyItsOwnForm) {
  struct Case {
    Bytes key;
    std::optional<size_t> spki_size;
  };
  const Case cases[] = {
      {cose_key(1, 6, -8, 32, false), 44},     // Ed25519
      {cose_key(2, 1, -7), 91},                // P-256
      {cose_key(3, 0, -257, 256, false), {}},  // RSA: no publicKey member, but its algorithm
      {cose_key(2, 1, -7, 31), {}},            // a short coordinate
  };
  CreateRequest request = registration();
  request.algorithms = {-7, -8, -257};
  for (const auto& [key, spki_size] : cases) {
    const auto value = cbor::read_all(key);
    ASSERT_TRUE(value);
    const auto spki = cose_to_spki(*value);
    EXPECT_EQ(spki ? std::optional(spki->size()) : std::nullopt, spki_size);
    const auto answer = credential_json(request, attestation("none", auth_data("bank.example", 0x41, key)), {}, 0,
                                        ResidentKey::Unknown);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->contains(R"("publicKey":)"), spki_size.has_value());
    EXPECT_THAT(*answer, testing::HasSubstr(R"("publicKeyAlgorithm":)"));
  }
}

TEST(CredentialAnswer, RefusesWhatDoesNotMatchTheRequest) {
  const Bytes key = cose_key(2, 1, -7);
  CreateRequest verified = registration();
  verified.user_verification = Requirement::Required;
  struct Case {
    CreateRequest request;
    Bytes object;
    std::string_view why;
  };
  const Case cases[] = {
      {registration(), attestation("none", auth_data("other.example", 0x45, key)),
       "the authenticator signed for another RP id"},
      {registration(), attestation("none", auth_data("bank.example", 0x44, key)),
       "the authenticator's answer says nobody was present"},
      {verified, attestation("none", auth_data("bank.example", 0x41, key)),
       "the page required verification and the authenticator did not verify"},
      {registration(), attestation("none", auth_data("bank.example", 0x41, cose_key(1, 6, -8, 32, false))),
       "the authenticator made a key the page did not ask for"},
      {registration(), attestation("none", auth_data("bank.example", 0x01)),
       "the authenticator's attestation could not be read"},
      {registration(), attestation("none", Bytes(36, 0)), "the authenticator's answer could not be read"},
      {registration(), cbor::encode_map({{text_key("fmt"), cbor::encode_text("none")}}),
       "the authenticator's attestation could not be read"},
      {registration(), attestation("none", auth_data("bank.example", 0x41, cbor::encode_map({}))),
       "the authenticator's attestation could not be read"},
  };
  for (const auto& [request, object, why] : cases) {
    const auto answer = credential_json(request, object, {}, 0, ResidentKey::Unknown);
    ASSERT_FALSE(answer) << why;
    EXPECT_EQ(answer.error(), not_allowed(std::string(why)));
  }
}

TEST(AssertionAnswer, NamesOnlyAllowedCredentialsAndKeepsItsOrder) {
  GetRequest request{.origin = "https://bank.example", .rp_id = "bank.example", .challenge = Bytes(16, 0)};
  const Bytes auth = auth_data("bank.example", 0x05);
  const Bytes user{1, 2};
  auto answer = assertion_json(request, bytes_of("{}"), Bytes{9}, auth, Bytes{5}, user, 0);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer,
            std::format(R"({{"authenticatorAttachment":"cross-platform","clientExtensionResults":{{}},)"
                        R"("id":"CQ","rawId":"CQ","response":{{"authenticatorData":"{}",)"
                        R"("clientDataJSON":"e30","signature":"BQ","userHandle":"AQI"}},"type":"public-key"}})",
                        to_base64url(auth)));
  EXPECT_FALSE(assertion_json(request, {}, Bytes{9}, auth, {}, Bytes{}, 0)->contains("userHandle"));

  request.allow_credentials = {{8}, {9}};
  EXPECT_TRUE(assertion_json(request, {}, Bytes{9}, auth, {}, std::nullopt, 0));
  request.allow_credentials = {{8}};
  EXPECT_EQ(assertion_json(request, {}, Bytes{9}, auth, {}, std::nullopt, 0).error(),
            not_allowed("the authenticator answered with a credential the page did not name"));
  EXPECT_TRUE(parse_auth_data(Bytes(37, 0)));
}

TEST(Cbor, BoundsWhatItReads) {
  auto nested = [](size_t levels) {
    Bytes out(levels, 0x81);
    out.push_back(0x00);
    return out;
  };
  const std::pair<Bytes, std::optional<CborError>> cases[] = {
      {nested(16), std::nullopt},
      {nested(17), CborError::TooDeep},
      {Bytes{0xa2, 0x01, 0x02, 0x03}, CborError::Truncated},
      {Bytes{0x9f, 0xff}, CborError::Unsupported},
      {Bytes{0xc1, 0x00}, CborError::Unsupported},
      {Bytes{0xf8, 0x20}, CborError::Unsupported},
      {Bytes{0x62, 0xc3, 0x28}, CborError::BadText},
      {Bytes{0x00, 0x00}, CborError::Trailing},
      {Bytes{0x5a, 0xff, 0xff, 0xff, 0xff}, CborError::Truncated},
      {Bytes{0x9b, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, CborError::Truncated},
  };
  for (const auto& [input, error] : cases) {
    const auto value = cbor::read_all(input);
    EXPECT_EQ(value ? std::nullopt : std::optional(value.error()), error) << to_hex(input);
  }
  Bytes many{0x99, 0x27, 0x10};  // 10,000 items inside one list: 10,001 in all
  many.resize(many.size() + 10'000, 0x00);
  EXPECT_EQ(cbor::read_all(many).error(), CborError::TooDeep);
}

TEST(Cbor, WritesTheShortestHead) {
  const std::pair<uint64_t, std::string_view> cases[] = {
      {23, "17"},      {24, "1818"},          {255, "18ff"},
      {256, "190100"}, {65536, "1a00010000"}, {1ull << 32, "1b0000000100000000"}};
  for (const auto& [argument, hex] : cases) EXPECT_EQ(to_hex(cbor::encode_head(0, argument)), hex);
  const auto value = cbor::read_all(cbor::encode_map({{int_key(-2), int_key(3)}}));
  ASSERT_TRUE(value);
  EXPECT_EQ(cbor::map_get_int(*value->map(), -2)->integer(), 3);
}

}  // namespace
}  // namespace tavrel::webauthn
