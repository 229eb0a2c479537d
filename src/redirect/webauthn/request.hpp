#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/json.hpp"
#include "redirect/webauthn/dom_error.hpp"

// A browser call forwarded by the desktop, read and checked before anything is shown or handed to Windows.
// Nothing here does input or output or keeps state.
namespace tavrel::webauthn {

enum class CallKind : uint32_t { Create = 0, Get = 1 };

enum class Requirement { Required = 0, Preferred = 1, Discouraged = 2 };
enum class Attachment { Any = 0, Platform = 1, CrossPlatform = 2 };

struct CreateRequest {
  std::string origin;  // as the forwarding browser wrote it
  std::string rp_id;   // checked, lower case
  std::string rp_name;
  Bytes user_id;  // 1 to 64 bytes
  std::string user_name;
  std::string user_display_name;
  Bytes challenge;                  // 16 to 1024 bytes
  std::vector<int64_t> algorithms;  // COSE identifiers, at least one, in the page's order
  std::vector<Bytes> exclude_credentials;
  uint32_t timeout_ms = 0;
  bool cross_origin = false;
  bool attestation = false;  // the page asked for it ("direct" or "enterprise")
  bool cred_props = false;
  Requirement resident_key = Requirement::Discouraged;
  Requirement user_verification = Requirement::Preferred;
  Attachment attachment = Attachment::Any;
};

struct GetRequest {
  std::string origin;
  std::string rp_id;
  Bytes challenge;
  std::vector<Bytes> allow_credentials;  // may be empty: any credential of the RP
  uint32_t timeout_ms = 0;
  bool cross_origin = false;
  Requirement user_verification = Requirement::Preferred;
};

using ParsedRequest = std::variant<CreateRequest, GetRequest>;

template <class T>
using Checked = std::expected<T, DomError>;

// The request options of one call, as UTF-8 JSON: the page's own options plus the forwarding browser's
// remoteDesktopClientOverride, which names the page.
Checked<ParsedRequest> parse(CallKind kind, std::string_view text);

// The steps of parse, each usable alone.

struct ClientOverride {
  std::string origin;
  bool same_origin_with_ancestors = true;

  static json::Record<ClientOverride> json_record() {
    return {"struct Override",
            {json::required("origin", &ClientOverride::origin),
             json::defaulted("sameOriginWithAncestors", &ClientOverride::same_origin_with_ancestors)}};
  }
};

struct PageOrigin {
  std::string origin;
  std::string host;  // lower case, except inside brackets
  bool cross_origin = false;
};

Checked<PageOrigin> page_origin(const std::optional<ClientOverride>& client_override);
Checked<std::string> check_rp_id(const std::optional<std::string>& rp_id, std::string_view host);
Checked<std::string> check_text(std::string value, std::string_view label);
Checked<Bytes> check_challenge(std::string_view text);

struct CredentialDescriptor {
  std::string type;
  std::string id;                       // base64url
  std::vector<std::string> transports;  // read, and not used

  static json::Record<CredentialDescriptor> json_record() {
    return {"struct Descriptor",
            {json::required("type", &CredentialDescriptor::type), json::required("id", &CredentialDescriptor::id),
             json::defaulted("transports", &CredentialDescriptor::transports)}};
  }
};

Checked<std::vector<Bytes>> check_credential_list(const std::vector<CredentialDescriptor>& descriptors,
                                                  std::string_view label);
Requirement verification_requirement(const std::optional<std::string>& word);

// Base64url as pages write it: any number of "=" at the end is dropped first.
std::optional<Bytes> decode_page_base64url(std::string_view text);

}  // namespace tavrel::webauthn
