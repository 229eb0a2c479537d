#pragma once

#include <string>
#include <string_view>

// The secrets of one browser sign-in (RFC 7636, S256), and the code the person compares with the portal's page.
namespace tavrel::portal {

struct Pkce {
  std::string verifier;   // 32 random bytes, base64url: 43 characters
  std::string challenge;  // SHA-256 of the verifier's text, base64url
  std::string state;      // 32 further random bytes, base64url

  static Pkce create();
  static Pkce from_verifier(std::string verifier, std::string state);
};

// Six digits in two groups of three, "004 187", drawn from the challenge.
std::string confirmation_code(std::string_view challenge);

}  // namespace tavrel::portal
