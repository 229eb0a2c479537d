#include "desktop/trust/root_fetch.hpp"

#include <format>

#include "common/base/text.hpp"
#include "desktop/portal/address.hpp"
#include "desktop/portal/portal_origin.hpp"

namespace tavrel::trust {
namespace {

std::string status_text(uint16_t status) {
  constexpr std::pair<uint16_t, std::string_view> kPhrases[] = {
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {410, "Gone"},
      {500, "Internal Server Error"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
  };
  for (const auto& [code, phrase] : kPhrases) {
    if (code == status) return std::format("{} {}", code, phrase);
  }
  return std::to_string(status);
}

}  // namespace

Result<std::string> root_address(std::string_view typed) {
  const std::string_view text = trim(typed);
  if (text.empty()) return fail("Type the portal's address, like {}.", portal::kExamplePortal);
  const std::string full = text.contains("://") ? std::string(text) : "https://" + std::string(text);
  auto address = portal::parse_address(full);
  if (!address) return fail("That is not an address: {}.", address.error().message());
  if (address->scheme != "https") {
    return fail(
        "Tavrel fetches a deployment's root over HTTPS only, so that the fetch itself is verified. Use an https:// "
        "address.");
  }
  if (!address->username.empty() || address->password) {
    return fail("Leave any user name or password out of the address.");
  }
  if (address->host.empty()) return fail("That address names no computer.");
  return portal::https_origin(address->host, address->port) + "/ca.pem";
}

Result<FetchedRoots> fetch_root(std::string_view typed, const portal::HttpsClient& https) {
  const std::string source = TRY(root_address(typed));
  const auto address = portal::parse_address(source);
  const portal::HttpsRequest request{.method = "GET",
                                     .host = address->host,
                                     .port = address->port.value_or(443),
                                     .target = address->target(),
                                     .limit = kFetchLimit,
                                     .most_body = kMostRootBytes + 1};
  auto answer = https.exchange(request);
  if (!answer) {
    switch (portal::stage_of(answer.error())) {
      case portal::HttpsStage::CertificateCheck:
        return fail("Could not start the system's certificate check: {}", answer.error().chain());
      case portal::HttpsStage::Client:
        return fail("Could not start an HTTPS request: {}", answer.error().chain());
      case portal::HttpsStage::Reading:
        return fail("Could not read {}: {}", source, answer.error().chain());
      default:
        return fail("Could not fetch {}: {}", source, answer.error().chain());
    }
  }
  if (answer->status >= 300 && answer->status <= 399) {
    return fail(
        "{} answered with a redirect ({}). Tavrel does not follow it, because the address you typed is the one being "
        "trusted.",
        source, status_text(answer->status));
  }
  if (answer->status < 200 || answer->status > 299) {
    return fail("{} answered {}. Is this the portal's address?", source, status_text(answer->status));
  }
  if (answer->body.size() > kMostRootBytes) return fail("{} is too large to be a certificate.", source);
  if (!is_utf8(text_of(answer->body))) return fail("{} is not a certificate file.", source);
  auto roots = TRY(read_pem_roots(answer->body, now_unix_seconds()));
  return FetchedRoots{source, std::move(roots)};
}

std::string portal_host(std::string_view text) {
  const auto address = portal::parse_address(text);
  if (!address || address->scheme != "https" || address->host.empty()) return std::string(text);
  return address->host;
}

}  // namespace tavrel::trust
