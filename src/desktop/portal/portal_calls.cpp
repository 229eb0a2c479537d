#include "desktop/portal/portal_calls.hpp"

#include <algorithm>
#include <format>

#include "common/base/log.hpp"
#include "common/base/time.hpp"
#include "common/build_info/build_info.hpp"
#include "common/crypto/client_identity.hpp"
#include "desktop/portal/address.hpp"
#include "desktop/portal/device_key.hpp"
#include "desktop/portal/session_identity.hpp"

namespace tavrel::portal {
namespace {

constexpr log::Target kLog{"tavrel::sign_in"};

bool is_form_safe(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
         c == '.' || c == '_';
}

bool holds_control(std::string_view value) {
  return std::ranges::any_of(value, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

std::unexpected<SignInEnd> other(const Error& error) { return std::unexpected(SignInEnd::because(error.message())); }

}  // namespace

std::string user_agent() { return std::format("tavrel/{}", build_info::BuildInfo::current().version); }

std::string form_encode(const std::vector<NamedText>& fields) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  const auto encode = [&](std::string_view text) {
    std::string out;
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (is_form_safe(c)) {
        out += c;
      } else if (c == ' ') {
        out += '+';
      } else {
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
      }
    }
    return out;
  };
  std::vector<std::string> pairs;
  pairs.reserve(fields.size());
  for (const auto& [name, value] : fields) pairs.push_back(encode(name) + "=" + encode(value));
  return join(pairs, "&");
}

Result<PortalAnswer> send(const PortalRequest& request, std::string_view portal, const HttpsClient& https) {
  if (request.method != "GET" && request.method != "POST") {
    return fail("Could not make the request: {} is not a method Tavrel sends", request.method);
  }
  const auto address = parse_address(request.url);
  if (!address || address->scheme != "https" || address->host.empty()) {
    return fail("Could not make the request: {} is not an https address", request.url);
  }
  for (const auto& [name, value] : request.headers) {
    if (holds_control(value)) return fail("Could not make the request: the {} header holds a control character", name);
  }
  const HttpsRequest exchange{
      .method = request.method,
      .host = address->host,
      .port = address->port.value_or(443),
      .target = address->target(),
      .headers = request.headers,
      .form = request.form ? std::optional(form_encode(*request.form)) : std::nullopt,
      .limit = kPortalLimit,
  };
  auto answer = https.exchange(exchange);
  if (!answer) {
    switch (stage_of(answer.error())) {
      case HttpsStage::CertificateCheck:
        return fail("Could not start the system's certificate check: {}", answer.error().chain());
      case HttpsStage::Client:
        return fail("Could not start an HTTPS request: {}", answer.error().chain());
      case HttpsStage::Request:
        return fail("Could not make the request: {}", answer.error().chain());
      case HttpsStage::Reading:
        return fail("The portal's answer could not be read: {}", answer.error().chain());
      case HttpsStage::Exchange:
        return fail("Could not reach {}: {}", portal, answer.error().chain());
    }
  }
  if (answer->body.size() > kMostAnswerBytes) {
    return fail("The portal's answer could not be read: it is longer than {} bytes", kMostAnswerBytes);
  }
  return PortalAnswer{answer->status, std::move(answer->body)};
}

Ended<PortalAnswer> send_proved(const PortalRequest& request, const Session& session, const HttpsClient& https) {
  const UnixMs now = now_unix_ms();
  PortalRequest proved = request;
  const auto text = session.device_key ? request_proof_text(request.method, request.url, now,
                                                            sha256_hex(bytes_of(session.access_token)))
                                       : std::nullopt;
  if (text) {
    auto signature = device_key::sign_with(*session.device_key, bytes_of(*text));
    if (!signature) {
      const std::string why = signature.error().chain();
      kLog.info("sign-in: the device key would not sign a request; signed out", {{"why", why}});
      return std::unexpected(SignInEnd::signed_out());
    }
    proved.headers.emplace_back(kProofHeader, proof_header_value(now, *signature));
  }
  auto answer = send(proved, session.portal, https);
  if (!answer) return other(answer.error());
  return *std::move(answer);
}

Ended<Session> renew(const Session& session, const HttpsClient& https) {
  const PortalAnswer answer = TRY(send_proved(renew_request(session), session, https));
  return read_token_answer(session, answer, now_unix_ms());
}

Ended<Session> refresh(const KeptSignIn& kept, const HttpsClient& https) {
  const UnixMs now = now_unix_ms();
  auto signature = device_key::sign_with(kept.device_key, bytes_of(refresh_proof_text(kept, now)));
  if (!signature) {
    const std::string why = signature.error().chain();
    kLog.info("sign-in: the kept sign-in's device key would not sign", {{"why", why}});
    return std::unexpected(SignInEnd::signed_out());
  }
  auto answer = send(refresh_request(kept, *signature, now), kept.portal, https);
  if (!answer) return other(answer.error());
  return read_refresh_answer(kept, *answer, now_unix_ms());
}

Ended<std::vector<Desktop>> hosts(const Session& session, const HttpsClient& https) {
  const PortalAnswer answer = TRY(send_proved(hosts_request(session), session, https));
  return read_hosts_answer(answer);
}

Ended<ConnectOutcome> connect(const Session& session, std::string_view desktop_id, const HttpsClient& https) {
  auto identity = crypto::make_client_certificate();
  if (!identity) {
    const std::string why = identity.error().chain();
    kLog.warn("connect: no client identity; the grant is bound to this address", {{"why", why}});
  }
  auto request = identity ? connect_request_with_key(session, desktop_id, identity->certificate_sha256)
                          : connect_request(session, desktop_id);
  if (!request) return other(request.error());
  const PortalAnswer answer = TRY(send_proved(*request, session, https));
  ConnectOutcome outcome = TRY(read_connect_answer(answer));
  if (auto* ticket = std::get_if<TicketLink>(&outcome); ticket && identity) {
    ticket->identity = session_identity::identity_line(*identity);
  }
  return outcome;
}

Result<> sign_out(const Session& session, bool closing, const HttpsClient& https) {
  auto answer = send_proved(sign_out_request(session, closing), session, https);
  if (!answer) return fail(Error(answer.error().text()));
  return read_sign_out_answer(*answer);
}

}  // namespace tavrel::portal
