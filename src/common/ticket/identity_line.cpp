#include "common/ticket/identity_line.hpp"

#include "common/base/encoding.hpp"
#include "common/base/text.hpp"
#include "common/crypto/digest.hpp"

namespace tavrel::ticket {
std::optional<crypto::ClientIdentity> parse_identity_line(std::string_view line) {
  const std::vector<std::string_view> tokens = split_words(line);
  if (tokens.size() != 3 || tokens[0] != kIdentityTag) return std::nullopt;
  // Two digits to a byte, in either case: a token of odd length does not decode.
  auto certificate = from_hex(tokens[1]);
  auto private_key = from_hex(tokens[2]);
  if (!certificate || !private_key) return std::nullopt;
  std::string digest = crypto::sha256(*certificate);
  return crypto::ClientIdentity{*std::move(certificate), *std::move(private_key), std::move(digest)};
}

HandedOver split_handed_over(std::string_view input) {
  HandedOver handed;
  std::vector<std::string_view> ticket_lines;
  for (std::string_view line : split_lines(trim(input))) {
    if (trim_start(line).starts_with(kIdentityTag)) {
      handed.identity = parse_identity_line(line);  // the last one decides, even when it does not read
    } else {
      ticket_lines.push_back(line);
    }
  }
  handed.ticket = std::string(trim(join(ticket_lines, "\n")));
  return handed;
}

}  // namespace tavrel::ticket
