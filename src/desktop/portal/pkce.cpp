#include "desktop/portal/pkce.hpp"

#include <array>
#include <format>

#include "common/base/bytes.hpp"
#include "common/base/encoding.hpp"
#include "common/base/process.hpp"
#include "common/crypto/digest.hpp"
#include "common/deployment.hpp"

namespace tavrel::portal {
namespace {

std::string random_text() {
  std::array<uint8_t, 32> bytes{};
  fill_random(bytes);
  return to_base64url(bytes);
}

}  // namespace

Pkce Pkce::create() { return from_verifier(random_text(), random_text()); }

Pkce Pkce::from_verifier(std::string verifier, std::string state) {
  std::string challenge = to_base64url(crypto::sha256_digest(bytes_of(verifier)));
  return {std::move(verifier), std::move(challenge), std::move(state)};
}

std::string confirmation_code(std::string_view challenge) {
  Bytes hashed = to_bytes(bytes_of(deployment::kSignInConfirmationLabel));
  append(hashed, bytes_of(challenge));
  const crypto::Sha256 digest = crypto::sha256_digest(hashed);
  const uint32_t number = load_be<uint32_t>(digest.data()) % 1'000'000;
  return std::format("{:03} {:03}", number / 1000, number % 1000);
}

}  // namespace tavrel::portal
