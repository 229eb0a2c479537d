#include "redirect/webauthn/response.hpp"

#include <algorithm>
#include <map>

#include "common/base/encoding.hpp"
#include "common/base/json_writer.hpp"
#include "common/base/overloaded.hpp"
#include "common/crypto/digest.hpp"

namespace tavrel::webauthn {
namespace {

constexpr uint8_t kUserPresent = 0x01;
constexpr uint8_t kUserVerified = 0x04;
constexpr uint8_t kAttestedCredential = 0x40;
constexpr size_t kAaguidAt = 37;
constexpr size_t kCredentialIdAt = 55;

constexpr std::string_view kUnreadableAnswer = "the authenticator's answer could not be read";
constexpr std::string_view kUnreadableAttestation = "the authenticator's attestation could not be read";

std::unexpected<DomError> refuse(std::string_view message) {
  return std::unexpected(not_allowed(std::string(message)));
}

// A JSON value tree whose objects come out with their keys in byte order, as browsers' serialisers write them.
struct JsonValue {
  std::variant<std::string, int64_t, bool, std::vector<JsonValue>, std::map<std::string, JsonValue>> content;

  void write(json::Writer& out) const {
    std::visit(Overloaded{
                   [&](const std::string& text) { out.string(text); },
                   [&](int64_t number) { out.literal(std::to_string(number)); },
                   [&](bool flag) { out.literal(flag ? "true" : "false"); },
                   [&](const std::vector<JsonValue>& items) {
                     out.begin_array();
                     for (const auto& item : items) item.write(out);
                     out.end_array();
                   },
                   [&](const std::map<std::string, JsonValue>& members) {
                     out.begin_object();
                     for (const auto& [key, member] : members) {
                       out.key(key);
                       member.write(out);
                     }
                     out.end_object();
                   },
               },
               content);
  }
};
using JsonObject = std::map<std::string, JsonValue>;

std::string_view transport_name(TransportCode code) {
  constexpr std::string_view kNames[] = {"usb", "nfc", "ble", "internal", "hybrid"};
  return code < std::size(kNames) ? kNames[code] : kNames[0];
}

std::string credential_envelope(ByteView credential_id, TransportCode transport, JsonObject response,
                                JsonObject extension_results) {
  const std::string id = to_base64url(credential_id);
  JsonValue credential{JsonObject{
      {"authenticatorAttachment", {std::string(transport == 3 ? "platform" : "cross-platform")}},
      {"clientExtensionResults", {std::move(extension_results)}},
      {"id", {id}},
      {"rawId", {id}},
      {"response", {std::move(response)}},
      {"type", {std::string("public-key")}},
  }};
  json::Writer out;
  credential.write(out);
  return std::move(out).take();
}

Checked<AuthData> checked_auth_data(ByteView bytes, std::string_view rp_id, Requirement user_verification) {
  auto view = TRY(parse_auth_data(bytes));
  TRY(check_auth_data(view, rp_id, user_verification));
  return view;
}

}  // namespace

std::string client_data_json(const ParsedRequest& request) {
  return std::visit(
      [](const auto& call) {
        constexpr bool create = std::same_as<std::decay_t<decltype(call)>, CreateRequest>;
        return std::format(R"({{"type":"{}","challenge":"{}","origin":"{}","crossOrigin":{}}})",
                           create ? "webauthn.create" : "webauthn.get", to_base64url(call.challenge), call.origin,
                           call.cross_origin);
      },
      request);
}

Checked<std::string> credential_json(const CreateRequest& request, ByteView attestation_object, ByteView client_data,
                                     TransportCode transport, ResidentKey resident_key) {
  const auto attestation = cbor::read_all(attestation_object);
  const cbor::Map* members = attestation ? attestation->map() : nullptr;
  const cbor::CborValue* format = members ? cbor::map_get_text(*members, "fmt") : nullptr;
  const cbor::CborValue* auth_value = members ? cbor::map_get_text(*members, "authData") : nullptr;
  if (!format || !format->text() || !cbor::map_get_text(*members, "attStmt") || !auth_value || !auth_value->bytes()) {
    return refuse(kUnreadableAttestation);
  }
  const Bytes& auth_bytes = *auth_value->bytes();
  const auto view = TRY(checked_auth_data(auth_bytes, request.rp_id, request.user_verification));
  if (!(view.flags & kAttestedCredential)) return refuse(kUnreadableAttestation);

  // The key was read once inside the authenticator data; reading its own bytes alone proves it is one value.
  const auto key = cbor::read_all(view.public_key->encoding);
  const cbor::CborValue* alg = key && key->map() ? cbor::map_get_int(*key->map(), 3) : nullptr;
  const auto algorithm = alg ? alg->integer() : std::nullopt;
  if (!algorithm) return refuse(kUnreadableAttestation);
  if (!std::ranges::contains(request.algorithms, *algorithm)) {
    return refuse("the authenticator made a key the page did not ask for");
  }

  // An attestation the page did not ask for would name the authenticator's model: send "none" in its place.
  Bytes kept_object = to_bytes(attestation_object);
  Bytes kept_auth = auth_bytes;
  if (!request.attestation && *format->text() != "none") {
    std::fill_n(kept_auth.begin() + kAaguidAt, 16, uint8_t{0});
    kept_object = encode_none_attestation(kept_auth);
  }

  JsonObject response{
      {"attestationObject", {to_base64url(kept_object)}},
      {"authenticatorData", {to_base64url(kept_auth)}},
      {"clientDataJSON", {to_base64url(client_data)}},
      {"publicKeyAlgorithm", {*algorithm}},
      {"transports", {std::vector<JsonValue>{{std::string(transport_name(transport))}}}},
  };
  if (auto spki = cose_to_spki(*key)) response.emplace("publicKey", JsonValue{to_base64url(*spki)});
  JsonObject extensions;
  if (request.cred_props && resident_key != ResidentKey::Unknown) {
    extensions.emplace("credProps", JsonValue{JsonObject{{"rk", {resident_key == ResidentKey::Yes}}}});
  }
  return credential_envelope(view.credential_id, transport, std::move(response), std::move(extensions));
}

Checked<std::string> assertion_json(const ParsedRequest& request, ByteView client_data, ByteView credential_id,
                                    ByteView authenticator_data, ByteView signature,
                                    std::optional<ByteView> user_handle, TransportCode transport) {
  const auto [rp_id, user_verification, allowed] = std::visit(
      Overloaded{
          [](const CreateRequest& call) {
            return std::tuple{std::string_view(call.rp_id), call.user_verification, std::span<const Bytes>{}};
          },
          [](const GetRequest& call) {
            return std::tuple{std::string_view(call.rp_id), call.user_verification,
                              std::span<const Bytes>(call.allow_credentials)};
          },
      },
      request);
  TRY(checked_auth_data(authenticator_data, rp_id, user_verification));
  if (!allowed.empty() &&
      !std::ranges::any_of(allowed, [&](const Bytes& id) { return std::ranges::equal(id, credential_id); })) {
    return refuse("the authenticator answered with a credential the page did not name");
  }
  JsonObject response{
      {"authenticatorData", {to_base64url(authenticator_data)}},
      {"clientDataJSON", {to_base64url(client_data)}},
      {"signature", {to_base64url(signature)}},
  };
  if (user_handle && !user_handle->empty()) response.emplace("userHandle", JsonValue{to_base64url(*user_handle)});
  return credential_envelope(credential_id, transport, std::move(response), {});
}

Checked<AuthData> parse_auth_data(ByteView bytes) {
  if (bytes.size() < kAaguidAt) return refuse(kUnreadableAnswer);
  AuthData view{.rp_id_hash = bytes.first(32), .flags = bytes[32]};
  if (!(view.flags & kAttestedCredential)) return view;
  if (bytes.size() < kCredentialIdAt) return refuse(kUnreadableAnswer);
  const size_t id_length = load_be<uint16_t>(bytes.data() + 53);
  if (bytes.size() < kCredentialIdAt + id_length) return refuse(kUnreadableAnswer);
  view.aaguid = bytes.subspan(kAaguidAt, 16);
  view.credential_id = bytes.subspan(kCredentialIdAt, id_length);
  cbor::CborReader reader(bytes.subspan(kCredentialIdAt + id_length));
  auto key = cbor::read_value(reader, 0);
  if (!key) return refuse(kUnreadableAnswer);
  view.public_key = *std::move(key);
  return view;
}

Checked<void> check_auth_data(const AuthData& view, std::string_view rp_id, Requirement user_verification) {
  if (!std::ranges::equal(view.rp_id_hash, crypto::sha256_digest(bytes_of(rp_id)))) {
    return refuse("the authenticator signed for another RP id");
  }
  if (!(view.flags & kUserPresent)) return refuse("the authenticator's answer says nobody was present");
  if (!(view.flags & kUserVerified) && user_verification == Requirement::Required) {
    return refuse("the page required verification and the authenticator did not verify");
  }
  return {};
}

std::optional<Bytes> cose_to_spki(const cbor::CborValue& public_key) {
  const cbor::Map* map = public_key.map();
  if (!map) return std::nullopt;
  auto integer = [&](int64_t label) {
    const auto* value = cbor::map_get_int(*map, label);
    return value ? value->integer() : std::nullopt;
  };
  auto coordinate = [&](int64_t label) -> const Bytes* {
    const auto* value = cbor::map_get_int(*map, label);
    const Bytes* bytes = value ? value->bytes() : nullptr;
    return bytes && bytes->size() == 32 ? bytes : nullptr;
  };
  const auto kty = integer(1);
  const auto crv = integer(-1);
  const Bytes* x = coordinate(-2);
  if (kty == 1 && crv == 6 && x) {  // OKP, Ed25519 (RFC 8410)
    Bytes spki{0x30, 0x2a, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};
    append(spki, *x);
    return spki;
  }
  const Bytes* y = coordinate(-3);
  if (kty == 2 && crv == 1 && x && y) {  // EC2, P-256, uncompressed point
    Bytes spki{0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01, 0x06,
               0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};
    append(spki, *x);
    append(spki, *y);
    return spki;
  }
  return std::nullopt;
}

Bytes encode_none_attestation(ByteView authenticator_data) {
  return cbor::encode_map({
      {cbor::encode_text("fmt"), cbor::encode_text("none")},
      {cbor::encode_text("attStmt"), cbor::encode_head(5, 0)},
      {cbor::encode_text("authData"), cbor::encode_bytes(authenticator_data)},
  });
}

}  // namespace tavrel::webauthn
