#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/base/bytes.hpp"
#include "redirect/webauthn/cbor.hpp"
#include "redirect/webauthn/request.hpp"

// What the authenticators return, checked against the request and written as the browser-style credential JSON.
// Pure computation on byte strings.
namespace tavrel::webauthn {

// How the authenticator was reached: 0 usb, 1 nfc, 2 ble, 3 internal, 4 hybrid.
using TransportCode = uint8_t;

enum class ResidentKey : uint8_t { No = 0, Yes = 1, Unknown = 2 };

// The client data that the authenticator signs over, from a fixed template.
std::string client_data_json(const ParsedRequest& request);

Checked<std::string> credential_json(const CreateRequest& request, ByteView attestation_object, ByteView client_data,
                                     TransportCode transport, ResidentKey resident_key);

Checked<std::string> assertion_json(const ParsedRequest& request, ByteView client_data, ByteView credential_id,
                                    ByteView authenticator_data, ByteView signature,
                                    std::optional<ByteView> user_handle, TransportCode transport);

// A view of authenticator data; the spans point into the bytes it was parsed from.
struct AuthData {
  ByteView rp_id_hash;
  uint8_t flags = 0;
  ByteView aaguid;
  ByteView credential_id;
  std::optional<cbor::CborValue> public_key;
};

Checked<AuthData> parse_auth_data(ByteView bytes);
Checked<void> check_auth_data(const AuthData& view, std::string_view rp_id, Requirement user_verification);
std::optional<Bytes> cose_to_spki(const cbor::CborValue& public_key);
Bytes encode_none_attestation(ByteView authenticator_data);

}  // namespace tavrel::webauthn
