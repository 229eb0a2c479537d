#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/bytes.hpp"
#include "desktop/portal/https.hpp"

namespace tavrel::test {

using portal::HttpsAnswer;
using portal::HttpsClient;
using portal::HttpsRequest;

// A portal that answers every call the same way and keeps what it was sent.
class ScriptedHttps final : public HttpsClient {
 public:
  explicit ScriptedHttps(Result<HttpsAnswer> answer) : answer_(std::move(answer)) {}
  Result<HttpsAnswer> exchange(const HttpsRequest& request) const override {
    asked.push_back(request);
    return answer_;
  }
  mutable std::vector<HttpsRequest> asked;

 private:
  Result<HttpsAnswer> answer_;
};

inline HttpsAnswer answer(uint16_t status, std::string_view body) { return {status, to_bytes(bytes_of(body))}; }

inline std::optional<std::string> header(const HttpsRequest& request, std::string_view name) {
  for (const auto& [key, value] : request.headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

}  // namespace tavrel::test
