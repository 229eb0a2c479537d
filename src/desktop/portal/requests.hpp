#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/base/error.hpp"
#include "common/base/ms_stamp.hpp"
#include "desktop/portal/session.hpp"

// Every portal call as data, built without input or output; the sign-in code sends them.
namespace tavrel::portal {

using NamedText = std::pair<std::string, std::string>;

struct PortalRequest {
  std::string method;  // "GET" or "POST"
  std::string url;     // the origin, the path and perhaps a query
  std::vector<NamedText> headers;
  std::optional<std::vector<NamedText>> form;  // sent as application/x-www-form-urlencoded, in order

  bool operator==(const PortalRequest&) const = default;
};

// Where the browser goes back after signing in: a loopback port, or the program's own signed-in link.
struct ReturnToPort {
  uint16_t port;
};
struct ReturnToApp {};
using ReturnTo = std::variant<ReturnToPort, ReturnToApp>;

PortalRequest token_request(std::string_view origin, std::string_view code, std::string_view verifier,
                            const ReturnTo& return_to, const std::optional<std::string>& public_key);
// For a sign-in whose requests a device key proves; `keep` false asks the portal not to let it be kept.
PortalRequest token_request_with_flags(std::string_view origin, std::string_view code, std::string_view verifier,
                                       const ReturnTo& return_to, std::string_view public_key, bool keep);
PortalRequest refresh_request(const KeptSignIn& kept, std::string_view proof, UnixMs proof_unix_ms);
PortalRequest renew_request(const Session& session);
PortalRequest sign_out_request(const Session& session, bool closing);
PortalRequest hosts_request(const Session& session);
// Refuses an id of "." or "..", which would name another path once the address is read.
Result<PortalRequest> connect_request(const Session& session, std::string_view desktop_id);
// The client key goes in the query only when it is 64 lower-case hexadecimal digits.
Result<PortalRequest> connect_request_with_key(const Session& session, std::string_view desktop_id,
                                               std::string_view client_key);

// The page the browser opens. The values are base64url and go in as they are.
std::string sign_in_url(std::string_view origin, std::string_view challenge, std::string_view state,
                        const ReturnTo& return_to);

// The browser sign-in's address: the sign-in page's, with the login hint when one is given. The hint keeps the
// characters of an e-mail address except "+", which a query would read as a blank.
std::string browser_sign_in_url(std::string_view origin, std::string_view challenge, std::string_view state,
                                uint16_t port, std::optional<std::string_view> login_hint);

// Each byte that is not a letter, a digit or one of "-._~" becomes %XX.
std::string encode_path_segment(std::string_view text);

// What the device key signs for a request: the label, the method, the path and query, the time and the access
// token's digest, one to a line. None when the address does not read.
std::optional<std::string> request_proof_text(std::string_view method, std::string_view url, UnixMs unix_ms,
                                              std::string_view access_token_sha256);
std::string refresh_proof_text(const KeptSignIn& kept, UnixMs unix_ms);
// The value of the proof header: "<time>.<signature>".
std::string proof_header_value(UnixMs unix_ms, std::string_view signature);

inline constexpr std::string_view kProofHeader = "Tavrel-Proof";

std::string sha256_hex(ByteView bytes);

}  // namespace tavrel::portal
