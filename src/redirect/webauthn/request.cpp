#include "redirect/webauthn/request.hpp"

#include <algorithm>
#include <format>

#include "common/base/encoding.hpp"
#include "common/base/json.hpp"
#include "common/base/text.hpp"
#include "redirect/webauthn/public_suffix.hpp"

namespace tavrel::webauthn {
namespace {

constexpr size_t kLargestRequest = 65536;
constexpr size_t kMostCredentials = 64;
constexpr uint32_t kShortestTimeoutMs = 10'000;
constexpr uint32_t kLongestTimeoutMs = 600'000;
constexpr uint32_t kDefaultTimeoutMs = 300'000;

// The records as browsers write them. Only what later steps use is listed; everything else is skipped.

struct RpEntity {
  std::optional<std::string> id;
  std::string name;
  static json::Record<RpEntity> json_record() {
    return {"struct Rp", {json::optional("id", &RpEntity::id), json::defaulted("name", &RpEntity::name)}};
  }
};

struct UserEntity {
  std::string id;
  std::string name;
  std::string display_name;
  static json::Record<UserEntity> json_record() {
    return {"struct User",
            {json::required("id", &UserEntity::id), json::defaulted("name", &UserEntity::name),
             json::defaulted("displayName", &UserEntity::display_name)}};
  }
};

struct CredentialParameter {
  std::string type;
  int64_t alg = 0;
  static json::Record<CredentialParameter> json_record() {
    return {"struct Param",
            {json::required("type", &CredentialParameter::type), json::required("alg", &CredentialParameter::alg)}};
  }
};

struct Selection {
  std::optional<std::string> authenticator_attachment;
  std::optional<std::string> resident_key;
  bool require_resident_key = false;
  std::optional<std::string> user_verification;
  static json::Record<Selection> json_record() {
    return {"struct Selection",
            {json::optional("authenticatorAttachment", &Selection::authenticator_attachment),
             json::optional("residentKey", &Selection::resident_key),
             json::defaulted("requireResidentKey", &Selection::require_resident_key),
             json::optional("userVerification", &Selection::user_verification)}};
  }
};

struct Extensions {
  std::optional<ClientOverride> client_override;
  bool cred_props = false;
  static json::Record<Extensions> json_record() {
    return {"struct Extensions",
            {json::optional("remoteDesktopClientOverride", &Extensions::client_override),
             json::defaulted("credProps", &Extensions::cred_props)}};
  }
};

struct CreateOptions {
  RpEntity rp;
  UserEntity user;
  std::string challenge;
  std::vector<CredentialParameter> params;
  std::optional<uint64_t> timeout;
  std::vector<CredentialDescriptor> exclude;
  Selection selection;
  std::optional<std::string> attestation;
  Extensions extensions;
  static json::Record<CreateOptions> json_record() {
    return {"struct CreateOptions",
            {json::required("rp", &CreateOptions::rp), json::required("user", &CreateOptions::user),
             json::required("challenge", &CreateOptions::challenge),
             json::defaulted("pubKeyCredParams", &CreateOptions::params),
             json::optional("timeout", &CreateOptions::timeout),
             json::defaulted("excludeCredentials", &CreateOptions::exclude),
             json::defaulted("authenticatorSelection", &CreateOptions::selection),
             json::optional("attestation", &CreateOptions::attestation),
             json::defaulted("extensions", &CreateOptions::extensions)}};
  }
};

struct GetOptions {
  std::string challenge;
  std::optional<uint64_t> timeout;
  std::optional<std::string> rp_id;
  std::vector<CredentialDescriptor> allow;
  std::optional<std::string> user_verification;
  Extensions extensions;
  static json::Record<GetOptions> json_record() {
    return {"struct GetOptions",
            {json::required("challenge", &GetOptions::challenge), json::optional("timeout", &GetOptions::timeout),
             json::optional("rpId", &GetOptions::rp_id), json::defaulted("allowCredentials", &GetOptions::allow),
             json::optional("userVerification", &GetOptions::user_verification),
             json::defaulted("extensions", &GetOptions::extensions)}};
  }
};

std::unexpected<DomError> refuse(std::string_view name, std::string message) {
  return std::unexpected(DomError{std::string(name), std::move(message)});
}

std::unexpected<DomError> refuse_origin(std::string message) { return refuse("SecurityError", std::move(message)); }

template <class Options>
Checked<Options> read_options(std::string_view text) {
  auto options = json::parse<Options>(text);
  if (!options) return refuse("NotAllowedError", "the request could not be read: " + options.error().message());
  return *std::move(options);
}

uint32_t time_limit(const std::optional<uint64_t>& timeout) {
  if (!timeout) return kDefaultTimeoutMs;
  return static_cast<uint32_t>(std::clamp<uint64_t>(*timeout, kShortestTimeoutMs, kLongestTimeoutMs));
}

bool is_origin_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-./:[]").contains(c);
}

bool is_digits(std::string_view text, size_t least, size_t most) {
  return text.size() >= least && text.size() <= most &&
         std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_ipv4_literal(std::string_view text) {
  const auto parts = split(text, '.');
  return parts.size() == 4 && std::ranges::all_of(parts, [](std::string_view part) {
           return is_digits(part, 1, 3) && std::stoi(std::string(part)) <= 255;
         });
}

// Eight groups of up to four hexadecimal digits, "::" standing for one or more zero groups, and the last two
// groups perhaps written as an IPv4 address.
bool is_ipv6_literal(std::string_view text) {
  const size_t gap = text.find("::");
  if (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos) return false;
  auto count_groups = [](std::string_view part, bool last) -> std::optional<size_t> {
    if (part.empty()) return 0;
    const auto groups = split(part, ':');
    size_t count = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
      if (last && i + 1 == groups.size() && is_ipv4_literal(groups[i])) {
        count += 2;
      } else if (groups[i].empty() || groups[i].size() > 4 || !std::ranges::all_of(groups[i], [](char c) {
                   return std::string_view("0123456789abcdefABCDEF").contains(c);
                 })) {
        return std::nullopt;
      } else {
        ++count;
      }
    }
    return count;
  };
  if (gap == std::string_view::npos) return count_groups(text, true) == 8;
  const auto before = count_groups(text.substr(0, gap), false);
  const auto after = count_groups(text.substr(gap + 2), true);
  return before && after && *before + *after < 8;
}

bool is_localhost(std::string_view host) { return host == "localhost" || host.ends_with(".localhost"); }

// Host and port after the scheme. A bracketed host must be an IPv6 address, followed by nothing or a port:
// anything else there could smuggle a second host past the RP id check.
Checked<std::string> host_of(std::string_view rest) {
  std::string_view port;
  std::string host;
  if (rest.starts_with('[')) {
    const size_t close = rest.find(']');
    if (close == std::string_view::npos) return refuse_origin("the page's origin is not scheme and host");
    host = std::string(rest.substr(1, close - 1));
    std::string_view after = rest.substr(close + 1);
    if (!after.empty() && !strip_prefix(after, ":")) return refuse_origin("the page's origin is not scheme and host");
    if (rest.size() > close + 1 && !is_digits(after, 1, 5)) {
      return refuse_origin("the page's origin has a port that is not a number");
    }
    if (!host.empty() && !is_ipv6_literal(host)) return refuse_origin("the page's origin is not scheme and host");
    return host;
  }
  const size_t colon = rest.rfind(':');
  if (colon != std::string_view::npos) {
    port = rest.substr(colon + 1);
    if (!is_digits(port, 1, 5)) return refuse_origin("the page's origin has a port that is not a number");
    rest = rest.substr(0, colon);
  }
  return ascii_lower(rest);
}

std::vector<int64_t> offered_algorithms(const std::vector<CredentialParameter>& params) {
  if (params.empty()) return {-7, -257};  // ES256, RS256: what a page that names none gets from a browser
  std::vector<int64_t> algorithms;
  for (const auto& param : params) {
    if (param.type == "public-key" && !std::ranges::contains(algorithms, param.alg)) algorithms.push_back(param.alg);
  }
  return algorithms;
}

Requirement resident_key_requirement(const Selection& selection) {
  const std::string word = selection.resident_key.value_or("");
  if (word == "required") return Requirement::Required;
  if (word == "preferred") return Requirement::Preferred;
  if (word == "discouraged") return Requirement::Discouraged;
  return selection.require_resident_key ? Requirement::Required : Requirement::Discouraged;
}

Attachment attachment_of(const std::optional<std::string>& word) {
  if (word == "platform") return Attachment::Platform;
  if (word == "cross-platform") return Attachment::CrossPlatform;
  return Attachment::Any;
}

Checked<ParsedRequest> parse_create(std::string_view text) {
  auto options = TRY(read_options<CreateOptions>(text));
  const auto page = TRY(page_origin(options.extensions.client_override));
  CreateRequest request{.origin = page.origin, .rp_id = TRY(check_rp_id(options.rp.id, page.host))};

  const auto user_id = decode_page_base64url(options.user.id);
  if (!user_id) return refuse("TypeError", "user.id is not base64url");
  if (user_id->empty() || user_id->size() > 64) return refuse("TypeError", "user.id must be 1 to 64 bytes");
  request.user_id = *user_id;

  request.algorithms = offered_algorithms(options.params);
  if (request.algorithms.empty()) return refuse("NotSupportedError", "no public-key algorithm was offered");
  request.resident_key = resident_key_requirement(options.selection);

  request.rp_name = options.rp.name.empty() ? request.rp_id : TRY(check_text(std::move(options.rp.name), "rp.name"));
  request.user_name = TRY(check_text(std::move(options.user.name), "user.name"));
  request.user_display_name = TRY(check_text(std::move(options.user.display_name), "user.displayName"));
  request.challenge = TRY(check_challenge(options.challenge));
  request.exclude_credentials = TRY(check_credential_list(options.exclude, "excludeCredentials"));

  request.user_verification = verification_requirement(options.selection.user_verification);
  request.attachment = attachment_of(options.selection.authenticator_attachment);
  request.attestation = options.attestation == "direct" || options.attestation == "enterprise";
  request.cred_props = options.extensions.cred_props;
  request.cross_origin = page.cross_origin;
  request.timeout_ms = time_limit(options.timeout);
  return request;
}

Checked<ParsedRequest> parse_get(std::string_view text) {
  const auto options = TRY(read_options<GetOptions>(text));
  const auto page = TRY(page_origin(options.extensions.client_override));
  GetRequest request{.origin = page.origin, .rp_id = TRY(check_rp_id(options.rp_id, page.host))};
  request.challenge = TRY(check_challenge(options.challenge));
  request.allow_credentials = TRY(check_credential_list(options.allow, "allowCredentials"));
  request.user_verification = verification_requirement(options.user_verification);
  request.cross_origin = page.cross_origin;
  request.timeout_ms = time_limit(options.timeout);
  return request;
}

}  // namespace

Checked<ParsedRequest> parse(CallKind kind, std::string_view text) {
  if (text.size() > kLargestRequest) return refuse("NotAllowedError", "the request is larger than any page sends");
  return kind == CallKind::Create ? parse_create(text) : parse_get(text);
}

Checked<PageOrigin> page_origin(const std::optional<ClientOverride>& client_override) {
  if (!client_override) {
    return refuse("NotAllowedError",
                  "the request names no page (no remoteDesktopClientOverride): not from a forwarding browser");
  }
  const std::string_view origin = client_override->origin;
  if (origin.empty() || origin.size() > 255 || !std::ranges::all_of(origin, is_origin_character)) {
    return refuse_origin("the page's origin is not one a browser writes");
  }
  const size_t separator = origin.find("://");
  if (separator == std::string_view::npos) return refuse_origin("the page's origin has no scheme");
  const std::string_view scheme = origin.substr(0, separator);
  const std::string_view rest = origin.substr(separator + 3);
  if (rest.empty() || rest.contains('/')) return refuse_origin("the page's origin is not scheme and host");

  std::string host = TRY(host_of(rest));
  if (host.empty()) return refuse_origin("the page's origin has no host");
  if (scheme != "https" && !(scheme == "http" && is_localhost(host))) {
    return refuse_origin("WebAuthn needs an https page");
  }
  return PageOrigin{std::string(origin), std::move(host), !client_override->same_origin_with_ancestors};
}

Checked<std::string> check_rp_id(const std::optional<std::string>& given, std::string_view host) {
  std::string rp_id = given ? ascii_lower(*given) : std::string(host);
  if (rp_id.empty() || rp_id.size() > 253) return refuse_origin("the RP id is empty or too long");
  if (rp_id == host) return rp_id;
  if (is_ipv4_literal(host) || is_ipv6_literal(host)) {
    return refuse_origin(std::format("the RP id {} is not the page's address {}", rp_id, host));
  }
  if (!rp_id.contains('.')) return refuse_origin(std::format("the RP id {} is a single label", rp_id));
  if (!host.ends_with("." + rp_id)) {
    return refuse_origin(std::format("the RP id {} is not {} or a domain above it", rp_id, host));
  }
  // As a browser judges it: a page may name a domain above its own only where one site holds that domain.
  if (is_public_suffix(rp_id)) return refuse_origin(std::format("the RP id {} is a public suffix", rp_id));
  return rp_id;
}

Checked<std::string> check_text(std::string value, std::string_view label) {
  bool clean = value.size() <= 256;
  for (std::string_view rest = value; clean && !rest.empty();) {
    const auto character = take_character(rest);
    clean = character && !is_control(*character);
  }
  if (!clean) return refuse("TypeError", std::format("{} is longer than 256 bytes or holds control characters", label));
  return value;
}

Checked<Bytes> check_challenge(std::string_view text) {
  auto challenge = decode_page_base64url(text);
  if (!challenge) return refuse("TypeError", "challenge is not base64url");
  if (challenge->size() < 16 || challenge->size() > 1024) {
    return refuse("NotAllowedError", "the challenge must be 16 to 1024 bytes");
  }
  return *std::move(challenge);
}

Checked<std::vector<Bytes>> check_credential_list(const std::vector<CredentialDescriptor>& descriptors,
                                                  std::string_view label) {
  if (descriptors.size() > kMostCredentials) {
    return refuse("NotAllowedError", std::format("{} names more credentials than any account holds", label));
  }
  std::vector<Bytes> ids;
  for (const auto& descriptor : descriptors) {
    if (descriptor.type != "public-key") continue;
    auto id = decode_page_base64url(descriptor.id);
    if (!id) return refuse("TypeError", std::format("{} is not base64url", label));
    if (id->empty() || id->size() > 1023) {
      return refuse("NotAllowedError", std::format("{} holds a credential id of a size no authenticator makes", label));
    }
    ids.push_back(*std::move(id));
  }
  return ids;
}

Requirement verification_requirement(const std::optional<std::string>& word) {
  if (word == "required") return Requirement::Required;
  if (word == "discouraged") return Requirement::Discouraged;
  return Requirement::Preferred;
}

std::optional<Bytes> decode_page_base64url(std::string_view text) {
  while (text.ends_with('=')) text.remove_suffix(1);
  return from_base64url(text);
}

}  // namespace tavrel::webauthn
