#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "common/base/ms_stamp.hpp"
#include "desktop/portal/records.hpp"

namespace tavrel::portal {

// A moment plus whole seconds, stopping at the largest time instead of wrapping.
UnixMs plus_seconds(UnixMs unix_ms, uint64_t seconds);

// A signed-in login. Plain data: the account that holds it decides what happens to it.
struct Session {
  std::string portal;  // the canonical origin
  std::string access_token;
  std::string tenant;
  std::string subject;
  std::optional<std::string> refresh_token;  // never empty
  std::optional<std::string> device_key;     // the reference of the key that proves this session's requests
  UnixMs obtained_at_unix_ms;
  UnixMs expires_at_unix_ms;
  std::optional<UnixMs> sign_in_ends_at_unix_ms;  // no renewal past it

  // A fresh session from a token answer read at `now`, without a device key.
  static Session from_answer(std::string portal, const TokenAnswer& answer, UnixMs now_unix_ms);

  Session with_device_key(std::optional<std::string> key) const;
  Session without_refresh_token() const;

  bool operator==(const Session&) const = default;
};

// A sign-in kept between runs of the program: enough to ask the portal for a new session.
struct KeptSignIn {
  std::optional<UnixMs> sign_in_ends_at_unix_ms;
  std::string portal;
  std::string tenant;
  std::string subject;
  std::string refresh_token;
  std::string device_key;

  // None unless the session has both a refresh token and a device key.
  static std::optional<KeptSignIn> from_session(const Session& session);

  bool operator==(const KeptSignIn&) const = default;
};

// The stored form, compact JSON in a fixed key order.
std::string write_kept(const KeptSignIn& kept);
// A sentence for the person when the bytes are no kept sign-in this program can use.
Result<KeptSignIn> read_kept(ByteView bytes);

}  // namespace tavrel::portal
