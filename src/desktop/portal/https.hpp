#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "common/base/time.hpp"

// One HTTPS exchange at a time, checked by the system's own certificate verification and roots. It follows no
// redirect (a 3xx comes back as the answer), keeps no cookie, answers no authentication challenge, and sends the
// request target exactly as given, because that is what a proof signed.
namespace tavrel::portal {

// The thread that runs one exchange, when its caller stopped waiting for it at the time limit.
inline constexpr std::string_view kExchangeThread = "tavrel-https";

// "tavrel/" and this build's version.
std::string user_agent();

// Far more than any answer a portal gives; one that is longer is refused rather than read on without end.
inline constexpr size_t kMostAnswerBytes = 4 << 20;

struct HttpsRequest {
  std::string method;
  std::string host;  // as an address names it: "[::1]" for IPv6
  uint16_t port = 443;
  std::string target;  // the path and query, already percent-encoded
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> form;  // an application/x-www-form-urlencoded body
  // For the whole exchange: no wait is longer than what is left of it, and it is looked at after each.
  Duration limit = 20s;
  size_t most_body = kMostAnswerBytes + 1;  // reading stops after this many bytes
};

struct HttpsAnswer {
  uint16_t status = 0;
  Bytes body;
};

// Where an exchange failed, so that callers can say it in their own words.
enum class HttpsStage {
  CertificateCheck,  // the system's certificate check could not be set up
  Client,            // no client could be made
  Request,           // the request itself was refused before sending
  Exchange,          // no answer came: name lookup, connection, TLS, the time limit
  Reading,           // the answer's body could not be read
};

// Blocking; each exchange is independent, so one client may serve several threads.
class HttpsClient {
 public:
  virtual ~HttpsClient() = default;
  virtual Result<HttpsAnswer> exchange(const HttpsRequest& request) const = 0;
};

// WinHTTP with the system's roots. Windows only.
std::unique_ptr<HttpsClient> system_https_client();

inline HttpsStage stage_of(const Error& error) {
  const auto* stage = error.find<HttpsStage>();
  return stage ? *stage : HttpsStage::Exchange;
}

}  // namespace tavrel::portal
