#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/ms_stamp.hpp"
#include "desktop/portal/records.hpp"
#include "desktop/portal/session.hpp"

// What each portal answer means, by its status and body. Nothing here does input or output, or logs.
namespace tavrel::portal {

// One completed HTTP exchange, whatever its status.
struct PortalAnswer {
  uint16_t status = 0;
  Bytes body;
};

// Why a portal call ended the sign-in. All but Other end the session locally.
struct SignInEnd {
  enum class Kind { SignedOut, NetworkChanged, ProofRefused, Other, Last = Other };

  Kind kind = Kind::SignedOut;
  std::string other;  // the text of Other

  static SignInEnd signed_out() { return {Kind::SignedOut, {}}; }
  static SignInEnd because(std::string text) { return {Kind::Other, std::move(text)}; }

  std::string text() const;  // the sentence shown to the person
  bool operator==(const SignInEnd&) const = default;
};

std::string_view name_of(SignInEnd::Kind kind);  // "SignedOut", ...

template <class T>
using Ended = std::expected<T, SignInEnd>;

// What the portal's connect gave to open.
struct TicketLink {
  std::string link;
  // The line of the client identity made for this connect, which the viewer presents; none when no identity could
  // be made and the grant is bound to this address. Held in memory only: it carries a private key.
  std::optional<std::string> identity;
  bool operator==(const TicketLink&) const = default;
};
struct DcvLink {
  std::string link;
  bool operator==(const DcvLink&) const = default;
};
using ConnectOutcome = std::variant<TicketLink, DcvLink>;

// "The portal answered 404 Not Found.", or the description that the body gives.
std::string unexpected_status(const PortalAnswer& answer);
SignInEnd error_to_end(ByteView body);

Ended<Session> read_token_answer(const Session& old, const PortalAnswer& answer, UnixMs now_unix_ms);
Ended<Session> read_token_answer_for_sign_in(std::string_view origin, const PortalAnswer& answer, UnixMs now_unix_ms);
Ended<Session> read_refresh_answer(const KeptSignIn& kept, const PortalAnswer& answer, UnixMs now_unix_ms);
Ended<std::vector<Desktop>> read_hosts_answer(const PortalAnswer& answer);
Ended<ConnectOutcome> read_connect_answer(const PortalAnswer& answer);
// Success, or the text that says why the portal did not end the session.
Result<> read_sign_out_answer(const PortalAnswer& answer);

}  // namespace tavrel::portal
