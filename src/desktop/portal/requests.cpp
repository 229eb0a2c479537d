#include "desktop/portal/requests.hpp"

#include <algorithm>
#include <format>

#include "common/base/encoding.hpp"
#include "common/base/text.hpp"
#include "common/crypto/digest.hpp"
#include "common/deployment.hpp"
#include "desktop/portal/address.hpp"

namespace tavrel::portal {
namespace {

NamedText bearer(const Session& session) { return {"Authorization", "Bearer " + session.access_token}; }

NamedText return_field(const ReturnTo& return_to) {
  if (const auto* port = std::get_if<ReturnToPort>(&return_to)) return {"port", std::to_string(port->port)};
  return {"redirect", "app"};
}

std::vector<NamedText> token_form(std::string_view code, std::string_view verifier, const ReturnTo& return_to) {
  return {{"code", std::string(code)}, {"code_verifier", std::string(verifier)}, return_field(return_to)};
}

bool is_client_key(std::string_view key) {
  return key.size() == 64 &&
         std::ranges::all_of(key, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

PortalRequest token_request(std::string_view origin, std::string_view code, std::string_view verifier,
                            const ReturnTo& return_to, const std::optional<std::string>& public_key) {
  auto form = token_form(code, verifier, return_to);
  if (public_key) form.emplace_back("device_key", *public_key);
  return {"POST", std::format("{}/portal/app/token", origin), {}, std::move(form)};
}

PortalRequest token_request_with_flags(std::string_view origin, std::string_view code, std::string_view verifier,
                                       const ReturnTo& return_to, std::string_view public_key, bool keep) {
  PortalRequest request = token_request(origin, code, verifier, return_to, std::string(public_key));
  request.form->emplace_back("proves_requests", "1");
  if (!keep) request.form->emplace_back("keep", "0");
  return request;
}

PortalRequest refresh_request(const KeptSignIn& kept, std::string_view proof, UnixMs proof_unix_ms) {
  return {"POST",
          std::format("{}/portal/app/refresh", kept.portal),
          {},
          std::vector<NamedText>{{"refresh_token", kept.refresh_token},
                                 {"proof", std::string(proof)},
                                 {"proof_time", std::to_string(proof_unix_ms.ms())}}};
}

PortalRequest renew_request(const Session& session) {
  return {"POST", std::format("{}/portal/app/renew", session.portal), {bearer(session)}, std::nullopt};
}

PortalRequest sign_out_request(const Session& session, bool closing) {
  return {"POST",
          std::format("{}/portal/app/sign-out", session.portal),
          {bearer(session)},
          std::vector<NamedText>{{"because", closing ? "closing" : "signed_out"}}};
}

PortalRequest hosts_request(const Session& session) {
  return {"GET", std::format("{}/portal/hosts", session.portal), {bearer(session)}, std::nullopt};
}

Result<PortalRequest> connect_request(const Session& session, std::string_view desktop_id) {
  if (desktop_id == "." || desktop_id == "..") return fail("\"{}\" is not a desktop's name.", desktop_id);
  return PortalRequest{"POST",
                       std::format("{}/portal/connect/{}", session.portal, encode_path_segment(desktop_id)),
                       {bearer(session), {"Accept", "application/json"}},
                       std::nullopt};
}

Result<PortalRequest> connect_request_with_key(const Session& session, std::string_view desktop_id,
                                               std::string_view client_key) {
  PortalRequest request = TRY(connect_request(session, desktop_id));
  if (is_client_key(client_key)) request.url += std::format("?client_key={}", client_key);
  return request;
}

std::string sign_in_url(std::string_view origin, std::string_view challenge, std::string_view state,
                        const ReturnTo& return_to) {
  const auto [name, value] = return_field(return_to);
  return std::format("{}/portal/app/sign-in?{}={}&code_challenge={}&code_challenge_method=S256&state={}", origin, name,
                     value, challenge, state);
}

std::string browser_sign_in_url(std::string_view origin, std::string_view challenge, std::string_view state,
                                uint16_t port, std::optional<std::string_view> login_hint) {
  std::string url = sign_in_url(origin, challenge, state, ReturnToPort{port});
  const std::string_view hint = login_hint ? trim(*login_hint) : std::string_view{};
  if (hint.empty()) return url;
  url += "&login_hint=";
  for (const char c : hint) {
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '@' || c == '_') {
      url += c;
    } else {
      url += std::format("%{:02X}", byte);
    }
  }
  return url;
}

std::string encode_path_segment(std::string_view text) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

std::optional<std::string> request_proof_text(std::string_view method, std::string_view url, UnixMs unix_ms,
                                              std::string_view access_token_sha256) {
  const auto address = parse_address(url);
  if (!address) return std::nullopt;
  return std::format("{}\n{}\n{}\n{}\n{}", deployment::kRequestProofLabel, method, address->target(), unix_ms.ms(),
                     access_token_sha256);
}

std::string refresh_proof_text(const KeptSignIn& kept, UnixMs unix_ms) {
  return std::format("{}\n{}\n{}", deployment::kRefreshProofLabel, sha256_hex(bytes_of(kept.refresh_token)),
                     unix_ms.ms());
}

std::string proof_header_value(UnixMs unix_ms, std::string_view signature) {
  return std::format("{}.{}", unix_ms.ms(), signature);
}

std::string sha256_hex(ByteView bytes) { return crypto::sha256(bytes); }

}  // namespace tavrel::portal
