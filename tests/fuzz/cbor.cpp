// What this computer's authenticators answer, as CBOR: any value, the authenticator data under a signature, and a
// whole attestation object turned into the credential the page gets. A value's parts lie one after another within
// its own bytes, and the value written again in the shortest form reads as the same value.
#include "redirect/webauthn/cbor.hpp"

#include "common/base/json.hpp"
#include "common/base/overloaded.hpp"
#include "common/crypto/digest.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/json_checks.hpp"
#include "redirect/webauthn/response.hpp"

namespace tavrel::webauthn {
namespace {

using namespace cbor;

bool within(ByteView part, ByteView whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

// The children of a list, each beginning where the one before ended and the last ending with the list.
void check_parts(const CborValue& value, unsigned depth, size_t& items) {
  FUZZ_CHECK(depth <= 16 && ++items <= 10'000);
  std::vector<const CborValue*> parts;
  if (const auto* array = std::get_if<Array>(&value.content)) {
    for (const CborValue& item : *array) parts.push_back(&item);
  } else if (const auto* map = value.map()) {
    for (const MapEntry& entry : *map) {
      parts.push_back(&entry.first);
      parts.push_back(&entry.second);
    }
  } else if (const auto* bytes = value.bytes()) {
    FUZZ_CHECK(value.encoding.size() > bytes->size() && std::ranges::equal(value.encoding.last(bytes->size()), *bytes));
  }
  if (parts.empty()) return;
  const uint8_t* next = parts.front()->encoding.data();
  FUZZ_CHECK(next > value.encoding.data());
  for (const CborValue* part : parts) {
    FUZZ_CHECK(part->encoding.data() == next && within(part->encoding, value.encoding));
    next += part->encoding.size();
    check_parts(*part, depth + 1, items);
  }
  FUZZ_CHECK(next == value.encoding.data() + value.encoding.size());
}

Bytes shortest(const CborValue& value) {
  Bytes out;
  std::visit(Overloaded{
                 [&](uint64_t number) { out = encode_head(0, number); },
                 [&](const Negative& number) { out = encode_head(1, number.n); },
                 [&](const Bytes& bytes) { out = encode_bytes(bytes); },
                 [&](const std::string& text) { out = encode_text(text); },
                 [&](const Array& items) {
                   out = encode_head(4, items.size());
                   for (const CborValue& item : items) append(out, shortest(item));
                 },
                 [&](const Map& pairs) {
                   out = encode_head(5, pairs.size());
                   for (const MapEntry& entry : pairs) {
                     append(out, shortest(entry.first));
                     append(out, shortest(entry.second));
                   }
                 },
                 [&](bool flag) { out = {static_cast<uint8_t>(flag ? 0xF5 : 0xF4)}; },
                 [&](const Null&) { out = {0xF6}; },
                 [&](const Undefined&) { out = {0xF7}; },
                 [&](const Float& number) {
                   out = {0xFB};
                   append_be(out, number.bits);
                 },
             },
             value.content);
  return out;
}

void check_value(ByteView input) {
  const auto value = read_all(input);
  if (!value) return;
  FUZZ_CHECK(value->encoding.data() == input.data() && value->encoding.size() == input.size());
  size_t items = 0;
  check_parts(*value, 0, items);
  const Bytes again = shortest(*value);
  const auto reread = read_all(again);
  FUZZ_CHECK(reread.has_value());
  FUZZ_CHECK(shortest(*reread) == again);
}

constexpr std::string_view kRpId = "example.com";

void check_auth_data_view(ByteView input) {
  const auto view = parse_auth_data(input);
  if (!view) return;
  FUZZ_CHECK(view->rp_id_hash.size() == 32 && within(view->rp_id_hash, input));
  if (!(view->flags & 0x40)) return;
  FUZZ_CHECK(view->aaguid.size() == 16 && within(view->aaguid, input) && within(view->credential_id, input));
  FUZZ_CHECK(view->public_key && within(view->public_key->encoding, input));
  if (auto spki = cose_to_spki(*view->public_key)) FUZZ_CHECK(spki->size() == 44 || spki->size() == 91);
}

// The input as the attestation object of a registration, and as the authenticator data of a sign-in.
void check_answers(ByteView input) {
  const CreateRequest create{.origin = "https://www.example.com",
                             .rp_id = std::string(kRpId),
                             .challenge = Bytes(16, 7),
                             .algorithms = {-7, -8},
                             .cred_props = true};
  const std::string client_text = client_data_json(ParsedRequest{create});
  const ByteView client_data = bytes_of(client_text);
  for (bool attestation : {false, true}) {
    CreateRequest call = create;
    call.attestation = attestation;
    if (auto made = credential_json(call, input, client_data, 0, ResidentKey::Yes)) FUZZ_CHECK(fuzz::is_json(*made));
  }
  const GetRequest get{.origin = create.origin, .rp_id = create.rp_id, .challenge = create.challenge};
  if (auto signed_in = assertion_json(ParsedRequest{get}, client_data, Bytes{1, 2}, input, Bytes{3}, Bytes{4}, 1)) {
    FUZZ_CHECK(fuzz::is_json(*signed_in));
  }
}

}  // namespace
}  // namespace tavrel::webauthn

TAVREL_FUZZ_TARGET(cbor) {
  tavrel::webauthn::check_value(input);
  tavrel::webauthn::check_auth_data_view(input);
  tavrel::webauthn::check_answers(input);
}
