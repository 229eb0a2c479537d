#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/base/error.hpp"
#include "common/base/json.hpp"

// The JSON bodies of the portal's answers, and the stored form of a kept sign-in. Each layout is stated once, in
// its json_record(); the reading rules, and the texts of their refusals, are the JSON layer's.
namespace tavrel::portal {

// The answer of the token, refresh and renew calls.
struct TokenAnswer {
  std::string access_token;
  std::string tenant;
  std::string subject;
  std::optional<uint64_t> expires_in;  // seconds; decides over expires_at_unix_ms when given
  uint64_t expires_at_unix_ms = 0;
  std::optional<uint64_t> sign_in_ends_in;  // seconds until the whole sign-in ends
  std::optional<std::string> refresh_token;
  std::optional<bool> keep_sign_in;  // false: nothing of this sign-in may be kept between runs

  static json::Record<TokenAnswer> json_record();
};

// The body of a refusal.
struct ErrorAnswer {
  std::optional<std::string> error;  // "invalid_proof", "network_changed", ...
  std::optional<std::string> error_description;
  std::optional<std::string> description;

  static json::Record<ErrorAnswer> json_record();
};

struct InUse {
  bool yours = false;
  std::string how;  // "browser" is the kind that the desktop rows act on
  bool connecting = false;

  bool operator==(const InUse&) const = default;
  static json::Record<InUse> json_record();
};

// One desktop that the signed-in person may open.
struct Desktop {
  std::string host;  // the desktop's identifier at the portal
  std::optional<std::string> former_id;
  std::string display_name;
  std::string backend;  // "dcv" for the other engine
  bool online = false;
  std::optional<InUse> session;

  bool operator==(const Desktop&) const = default;
  static json::Record<Desktop> json_record();
};

struct HostsAnswer {
  std::vector<Desktop> hosts;

  static json::Record<HostsAnswer> json_record();
};

struct ConnectAnswer {
  std::optional<std::string> vesk_uri;  // a ticket link for the viewer
  std::optional<std::string> dcv_uri;

  static json::Record<ConnectAnswer> json_record();
};

// A kept sign-in as Credential Manager holds it.
struct KeptBytes {
  uint32_t v = 0;
  std::string portal;
  std::string tenant;
  std::string subject;
  std::optional<uint64_t> sign_in_ends_at_unix_ms;
  std::string refresh_token;
  std::string device_key;

  static json::Record<KeptBytes> json_record();
};

// The whole text as one record, or the reader's refusal: "missing field `tenant` at line 1 column 20".
template <class Record>
Result<Record> from_json(std::string_view body) {
  return json::parse<Record>(body);
}

}  // namespace tavrel::portal
