#include "desktop/portal/answers.hpp"

#include <format>

#include "common/base/enum_table.hpp"
#include "common/base/text.hpp"

namespace tavrel::portal {
namespace {

bool is_success(uint16_t status) { return status >= 200 && status <= 299; }

std::string_view reason_phrase(uint16_t status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 413:
      return "Payload Too Large";
    case 415:
      return "Unsupported Media Type";
    case 422:
      return "Unprocessable Entity";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "<unknown status code>";
  }
}

template <class Record>
Ended<Record> read_success(const PortalAnswer& answer) {
  auto record = from_json<Record>(text_of(answer.body));
  if (!record)
    return std::unexpected(SignInEnd::because("The portal's answer could not be read: " + record.error().message()));
  return *std::move(record);
}

// A success that carries no access token is no sign-in: nothing could be asked of the portal with it.
Ended<TokenAnswer> read_token(const PortalAnswer& answer) {
  TokenAnswer token = TRY(read_success<TokenAnswer>(answer));
  if (token.access_token.empty()) {
    return std::unexpected(SignInEnd::because("The portal's answer could not be read: it holds no access token"));
  }
  return token;
}

std::unexpected<SignInEnd> other(const PortalAnswer& answer) {
  return std::unexpected(SignInEnd::because(unexpected_status(answer)));
}

}  // namespace

std::string SignInEnd::text() const {
  switch (kind) {
    case Kind::SignedOut:
      return "Your sign-in has ended. Sign in again.";
    case Kind::NetworkChanged:
      return "The portal refused your sign-in from another network address. Sign in again.";
    case Kind::ProofRefused:
      return "The portal could not confirm this computer's sign-in. Check this computer's clock, then sign in again.";
    case Kind::Other:
      return other;
  }
  return other;
}

std::string_view name_of(SignInEnd::Kind kind) {
  constexpr EnumTable<SignInEnd::Kind> kNames({"SignedOut", "NetworkChanged", "ProofRefused", "Other"});
  return kNames[kind];
}

std::string unexpected_status(const PortalAnswer& answer) {
  // A blank description says nothing, and the person would see an empty refusal: it counts as none.
  const auto said = [](const std::optional<std::string>& text) { return text && !trim(*text).empty(); };
  if (auto refusal = from_json<ErrorAnswer>(text_of(answer.body))) {
    if (said(refusal->error_description)) return *refusal->error_description;
    if (said(refusal->description)) return *refusal->description;
  }
  return std::format("The portal answered {} {}.", answer.status, reason_phrase(answer.status));
}

SignInEnd error_to_end(ByteView body) {
  const auto refusal = from_json<ErrorAnswer>(text_of(body));
  if (refusal && refusal->error == "invalid_proof") return {SignInEnd::Kind::ProofRefused, {}};
  if (refusal && refusal->error == "network_changed") return {SignInEnd::Kind::NetworkChanged, {}};
  return SignInEnd::signed_out();
}

Ended<Session> read_token_answer(const Session& old, const PortalAnswer& answer, UnixMs now_unix_ms) {
  if (answer.status == 400 || answer.status == 401) return std::unexpected(error_to_end(answer.body));
  if (!is_success(answer.status)) return other(answer);
  const TokenAnswer token = TRY(read_token(answer));
  Session renewed = Session::from_answer(old.portal, token, now_unix_ms);
  if (token.keep_sign_in == false) {
    renewed.refresh_token.reset();
  } else if (!renewed.refresh_token) {
    renewed.refresh_token = old.refresh_token;
  }
  renewed.device_key = old.device_key;
  return renewed;
}

Ended<Session> read_token_answer_for_sign_in(std::string_view origin, const PortalAnswer& answer, UnixMs now_unix_ms) {
  if (!is_success(answer.status)) return other(answer);
  const TokenAnswer token = TRY(read_token(answer));
  Session session = Session::from_answer(std::string(origin), token, now_unix_ms);
  if (token.keep_sign_in == false) session.refresh_token.reset();
  return session;
}

Ended<Session> read_refresh_answer(const KeptSignIn& kept, const PortalAnswer& answer, UnixMs now_unix_ms) {
  if (answer.status == 400 || answer.status == 401) return std::unexpected(SignInEnd::signed_out());
  if (!is_success(answer.status)) return other(answer);
  const TokenAnswer token = TRY(read_token(answer));
  Session session = Session::from_answer(kept.portal, token, now_unix_ms);
  if (token.keep_sign_in == false) session.refresh_token.reset();
  session.device_key = kept.device_key;
  return session;
}

Ended<std::vector<Desktop>> read_hosts_answer(const PortalAnswer& answer) {
  if (answer.status == 401) return std::unexpected(error_to_end(answer.body));
  if (!is_success(answer.status)) return other(answer);
  return TRY(read_success<HostsAnswer>(answer)).hosts;
}

Ended<ConnectOutcome> read_connect_answer(const PortalAnswer& answer) {
  if (answer.status == 401) return std::unexpected(error_to_end(answer.body));
  if (!is_success(answer.status)) return other(answer);
  ConnectAnswer links = TRY(read_success<ConnectAnswer>(answer));
  if (links.vesk_uri) return TicketLink{std::move(*links.vesk_uri)};
  if (links.dcv_uri) return DcvLink{std::move(*links.dcv_uri)};
  return std::unexpected(SignInEnd::because("The portal answered with nothing to open."));
}

Result<> read_sign_out_answer(const PortalAnswer& answer) {
  if (answer.status == 401 || is_success(answer.status)) return {};
  return fail(Error(unexpected_status(answer)));
}

}  // namespace tavrel::portal
