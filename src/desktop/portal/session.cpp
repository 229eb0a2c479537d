#include "desktop/portal/session.hpp"

#include <limits>

#include "desktop/portal/portal_origin.hpp"

namespace tavrel::portal {
namespace {

constexpr uint32_t kKeptFormat = 2;

std::optional<std::string> unless_empty(const std::optional<std::string>& token) {
  return token && !token->empty() ? token : std::nullopt;
}

}  // namespace

UnixMs plus_seconds(UnixMs unix_ms, uint64_t seconds) {
  constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();
  const uint64_t span = seconds > kMost / 1000 ? kMost : seconds * 1000;
  return unix_ms.plus_ms(span);
}

Session Session::from_answer(std::string portal, const TokenAnswer& answer, UnixMs now_unix_ms) {
  return {
      .portal = std::move(portal),
      .access_token = answer.access_token,
      .tenant = answer.tenant,
      .subject = answer.subject,
      .refresh_token = unless_empty(answer.refresh_token),
      .device_key = std::nullopt,
      .obtained_at_unix_ms = now_unix_ms,
      .expires_at_unix_ms =
          answer.expires_in ? plus_seconds(now_unix_ms, *answer.expires_in) : UnixMs(answer.expires_at_unix_ms),
      .sign_in_ends_at_unix_ms =
          answer.sign_in_ends_in ? std::optional(plus_seconds(now_unix_ms, *answer.sign_in_ends_in)) : std::nullopt,
  };
}

Session Session::with_device_key(std::optional<std::string> key) const {
  Session changed = *this;
  changed.device_key = std::move(key);
  return changed;
}

Session Session::without_refresh_token() const {
  Session changed = *this;
  changed.refresh_token.reset();
  return changed;
}

std::optional<KeptSignIn> KeptSignIn::from_session(const Session& session) {
  if (!session.refresh_token || !session.device_key) return std::nullopt;
  return KeptSignIn{session.sign_in_ends_at_unix_ms, session.portal,     session.tenant, session.subject,
                    *session.refresh_token,          *session.device_key};
}

std::string write_kept(const KeptSignIn& kept) {
  const std::optional<uint64_t> ends_at_unix_ms =
      kept.sign_in_ends_at_unix_ms ? std::optional(kept.sign_in_ends_at_unix_ms->ms()) : std::nullopt;
  return json::to_text(KeptBytes{kKeptFormat, kept.portal, kept.tenant, kept.subject, ends_at_unix_ms,
                                 kept.refresh_token, kept.device_key});
}

Result<KeptSignIn> read_kept(ByteView bytes) {
  auto stored = from_json<KeptBytes>(text_of(bytes));
  if (!stored) return fail("The kept sign-in could not be read.");
  if (stored->v != kKeptFormat) {
    return fail("The kept sign-in is in format {}, which this Tavrel does not read.", stored->v);
  }
  const auto origin = portal_origin(stored->portal);
  if (!origin || *origin != stored->portal) return fail("The kept sign-in names a portal Tavrel does not sign in to.");
  if (stored->refresh_token.empty() || stored->device_key.empty()) return fail("The kept sign-in has nothing in it.");
  const std::optional<UnixMs> ends_at_unix_ms =
      stored->sign_in_ends_at_unix_ms ? std::optional(UnixMs(*stored->sign_in_ends_at_unix_ms)) : std::nullopt;
  return KeptSignIn{ends_at_unix_ms,
                    std::move(stored->portal),
                    std::move(stored->tenant),
                    std::move(stored->subject),
                    std::move(stored->refresh_token),
                    std::move(stored->device_key)};
}

}  // namespace tavrel::portal
