#include "common/ticket/verification.hpp"

#include <limits>

#include "common/base/encoding.hpp"
#include "common/base/text.hpp"
#include "common/base/time.hpp"
#include "common/crypto/signature.hpp"
#include "common/deployment.hpp"

namespace tavrel::ticket {
namespace {

using Kind = TicketCheckError::Kind;

constexpr uint64_t kGraceMs = 300'000;  // for clocks that run a little behind the portal's
constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();

TicketCheckError refusal(Kind kind, std::string detail = {}) { return {kind, std::move(detail)}; }

uint64_t saturating_mul(uint64_t a, uint64_t b) { return b != 0 && a > kMost / b ? kMost : a * b; }

struct Decoded {
  Bytes payload;
  Bytes signature;
  std::vector<Bytes> chain;
};

TicketCheck<Decoded> decode_parts(const SignedTicket& ticket) {
  Decoded decoded;
  auto payload = from_base64url(ticket.payload);
  if (!payload) return std::unexpected(refusal(Kind::Damaged, "payload"));
  auto signature = from_base64url(ticket.sig);
  if (!signature) return std::unexpected(refusal(Kind::Damaged, "signature"));
  if (ticket.chain.empty()) return std::unexpected(refusal(Kind::Damaged, "certificate chain"));
  for (const std::string& element : ticket.chain) {
    auto certificate = from_base64(element);
    if (!certificate) return std::unexpected(refusal(Kind::Damaged, "certificate chain"));
    decoded.chain.push_back(*std::move(certificate));
  }
  decoded.payload = *std::move(payload);
  decoded.signature = *std::move(signature);
  return decoded;
}

TicketCheck<void> check_signer(const Decoded& decoded, std::span<const Bytes> roots, int64_t now_unix_seconds) {
  const auto anchors = crypto::TrustAnchors::from_der(roots);
  if (anchors.empty()) return std::unexpected(refusal(Kind::NoTrust, "none of the trusted roots could be read"));
  const crypto::PathRules rules{deployment::kTicketSigningPurpose, crypto::PurposeRule::Required, now_unix_seconds};
  const auto path =
      crypto::PathCheck::verify(anchors, decoded.chain.front(), std::span(decoded.chain).subspan(1), rules);
  if (!path) return std::unexpected(map_chain_error(path.error()));
  if (!crypto::verify_es256(decoded.chain.front(), ticket_signing_input(decoded.payload), decoded.signature)) {
    return std::unexpected(refusal(Kind::BadSignature));
  }
  return {};
}

TicketCheck<void> check_expiry(const VeskDescriptor& descriptor, int64_t now_unix_seconds) {
  const UnixMs now_unix_ms(saturating_mul(static_cast<uint64_t>(std::max<int64_t>(now_unix_seconds, 0)), 1000));
  const UnixMs expires_at_unix_ms(descriptor.expires_at_unix_ms);
  if (expires_at_unix_ms.plus_ms(kGraceMs) >= now_unix_ms) return {};
  return std::unexpected(TicketCheckError{Kind::Expired, {}, expires_at_unix_ms, now_unix_ms});
}

}  // namespace

json::Names<ClipboardDirection> json_names(ClipboardDirection) {
  using enum ClipboardDirection;
  return {{"None", None}, {"HostToClient", HostToClient}, {"ClientToHost", ClientToHost}, {"Both", Both}};
}

std::string TicketCheckError::text() const {
  switch (kind) {
    case Kind::Algorithm:
      // The alg is the sender's text: escaped, so that it cannot break the line it is shown or logged in.
      return std::format(
          "That ticket is signed with an algorithm ({}) this copy of Tavrel does not accept. Update Tavrel.",
          escape_controls(detail));
    case Kind::Damaged:
      return std::format("That ticket's {} is damaged. Connect again from the portal.", detail);
    case Kind::NoTrust:
      return std::format("This machine trusts no deployment, so the ticket cannot be checked: {}", detail);
    case Kind::Untrusted:
      return std::format(
          "That ticket was not signed by a deployment this machine trusts ({}). If it came from your portal, add that "
          "deployment in Tavrel (Settings, Deployments).",
          detail);
    case Kind::NotForTickets:
      return "That ticket was signed by a certificate that is not allowed to sign tickets, so it did not come from a "
             "portal. Do not open it.";
    case Kind::BadSignature:
      return "That ticket's signature does not match its contents: it was changed after the portal signed it. Do not "
             "open it.";
    case Kind::Expired:
      break;
  }
  const uint64_t minutes = now_unix_ms.ms_since(expires_at_unix_ms) / 60'000;
  return std::format(
      "That ticket expired {} minute(s) ago by this computer's clock. Connect again from the portal; if a fresh "
      "ticket says the same, check this computer's date and time.",
      minutes);
}

TicketCheckError::operator Error() const { return Error(*this, text()); }

TicketCheck<VerifiedTicket> verify_ticket(const crypto::TrustRoots& roots, const SignedTicket& ticket) {
  const auto trusted = roots.load_trust_roots();
  if (!trusted) return std::unexpected(refusal(Kind::NoTrust, trusted.error().chain()));
  return verify_signed_ticket(ticket, *trusted, now_unix_seconds());
}

TicketCheck<VeskDescriptor> verify_ticket_with_pem(const SignedTicket& ticket, std::string_view pem) {
  const crypto::PemRoots roots = crypto::parse_pem_roots(pem);
  if (roots.usable.empty()) {
    return std::unexpected(refusal(Kind::NoTrust, "the supplied PEM holds no usable certificate"));
  }
  auto verified = verify_signed_ticket(ticket, roots.usable, now_unix_seconds());
  if (!verified) return std::unexpected(std::move(verified).error());
  return std::move(verified->descriptor);
}

// The steps run in this order, and the payload is read only once its signature holds.
TicketCheck<VerifiedTicket> verify_signed_ticket(const SignedTicket& ticket, std::span<const Bytes> roots,
                                                 int64_t now_unix_seconds) {
  if (ticket.alg != "ES256") return std::unexpected(refusal(Kind::Algorithm, ticket.alg));
  const auto decoded = decode_parts(ticket);
  if (!decoded) return std::unexpected(decoded.error());
  if (auto signer = check_signer(*decoded, roots, now_unix_seconds); !signer) return std::unexpected(signer.error());
  auto descriptor = read_descriptor(decoded->payload);
  if (!descriptor) return std::unexpected(refusal(Kind::Damaged, "payload"));
  if (auto fresh = check_expiry(*descriptor, now_unix_seconds); !fresh) return std::unexpected(fresh.error());
  TicketExtras extras = read_ticket_extras(decoded->payload);
  return VerifiedTicket{*std::move(descriptor), extras.clipboard, std::move(extras.issuer)};
}

Bytes ticket_signing_input(ByteView payload) {
  Bytes input = to_bytes(bytes_of(deployment::kTicketSigningLabel));
  append(input, payload);
  return input;
}

TicketExtras read_ticket_extras(ByteView payload) {
  try {
    json::Reader reader(text_of(payload), json::Skipping::Bounded);
    TicketExtras extras;
    if (reader.peek() != '{') return {};
    for (reader.begin_object({}); auto key = reader.next_key();) {
      if (*key == "clipboard") {
        extras.clipboard = json::read_leniently<ClipboardDirection>(reader);
      } else if (*key == "issuer" && reader.peek() == '"') {
        extras.issuer = reader.read_string();
      } else {
        if (*key == "issuer") extras.issuer.reset();
        reader.skip_value();
      }
    }
    reader.finish();
    return extras;
  } catch (const json::Refusal&) {
    return {};
  }
}

TicketCheckError map_chain_error(const crypto::PathFailure& failure) {
  if (failure.kind == crypto::PathFailure::Kind::LacksPurpose) return refusal(Kind::NotForTickets);
  return refusal(Kind::Untrusted, failure.name);
}

}  // namespace tavrel::ticket
