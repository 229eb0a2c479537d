#include "common/crypto/server_check.hpp"

#include "common/base/text.hpp"
#include "common/crypto/certificate.hpp"
#include "common/crypto/digest.hpp"
#include "common/deployment.hpp"

namespace tavrel::crypto {
namespace {

constexpr std::string_view kServerAuthentication = "1.3.6.1.5.5.7.3.1";

CertificateRefusal refusal_for(PathFailure::Kind kind) {
  switch (kind) {
    case PathFailure::Kind::BadEncoding:
      return CertificateRefusal::BadEncoding;
    case PathFailure::Kind::UnknownIssuer:
      return CertificateRefusal::UnknownIssuer;
    case PathFailure::Kind::LacksPurpose:
      return CertificateRefusal::InvalidPurpose;
    case PathFailure::Kind::OutOfDate:
      return CertificateRefusal::OutOfDate;
    case PathFailure::Kind::Other:
      break;
  }
  return CertificateRefusal::Other;
}

Error refused(CertificateRefusal why, std::string message) { return {why, std::move(message)}; }

Result<std::shared_ptr<const TrustAnchors>> strict_anchors(std::span<const Bytes> roots) {
  auto anchors = TrustAnchors::from_der_strictly(roots);
  if (!anchors) return fail(Error(std::move(anchors).error()));
  return std::make_shared<const TrustAnchors>(*std::move(anchors));
}

}  // namespace

CertificateRefusal refusal_of(const Error& error) {
  const auto* refusal = error.find<CertificateRefusal>();
  return refusal ? *refusal : CertificateRefusal::Other;
}

Result<StandardServerCert> StandardServerCert::create(std::span<const Bytes> roots) {
  return StandardServerCert(TRY(strict_anchors(roots)));
}

Result<> StandardServerCert::check(std::span<const Bytes> chain, std::string_view server_name,
                                   int64_t unix_seconds) const {
  if (chain.empty()) return fail(refused(CertificateRefusal::BadEncoding, "the server sent no certificate"));
  const PathRules rules{kServerAuthentication, PurposeRule::WhenListed, unix_seconds, SignatureSet::Tls};
  if (auto path = PathCheck::verify(*anchors_, chain.front(), chain.subspan(1), rules); !path) {
    return fail(refused(refusal_for(path.error().kind),
                        std::format("the server's certificate was refused: {}", path.error().name)));
  }
  // The path check has read it already.
  if (!Certificate::from_der(chain.front())->matches_name(server_name)) {
    return fail(
        refused(CertificateRefusal::NotValidForName,
                std::format("the server's certificate was refused: NotValidForName {}", in_quotes(server_name))));
  }
  return {};
}

Result<RelayServerCert> RelayServerCert::create(std::span<const Bytes> roots) {
  auto anchors = TRY(strict_anchors(roots));
  if (anchors->empty()) return fail("no trust roots to verify a relay against");
  return RelayServerCert(std::move(anchors));
}

Result<> RelayServerCert::check(std::span<const Bytes> chain, std::string_view server_name,
                                int64_t unix_seconds) const {
  TRY(StandardServerCert::check(chain, server_name, unix_seconds));
  const PathRules rules{deployment::kRelayPurpose, PurposeRule::RequiredOfLeaf, unix_seconds, SignatureSet::Tls};
  const auto path = PathCheck::verify(*anchors_, chain.front(), chain.subspan(1), rules);
  if (!path && path.error().kind == PathFailure::Kind::LacksPurpose) {
    return fail(refused(CertificateRefusal::InvalidPurpose,
                        "the relay's certificate was refused: it is not a relay's (RequiredEkuNotFound)"));
  }
  if (!path) {
    return fail(refused(refusal_for(path.error().kind),
                        std::format("the relay's certificate failed its purpose check: {}", path.error().name)));
  }
  return {};
}

PinnedServerCert::PinnedServerCert(std::string_view pin) {
  for (char c : ascii_lower(pin)) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) pin_ += c;
  }
}

Result<> PinnedServerCert::check(std::span<const Bytes> chain, std::string_view, int64_t) const {
  if (chain.empty()) return fail(refused(CertificateRefusal::BadEncoding, "the server sent no certificate"));
  const std::string presented = sha256(chain.front());
  if (equal_in_constant_time(bytes_of(presented), bytes_of(pin_))) return {};
  return fail(refused(
      CertificateRefusal::Other,
      std::format("the peer's certificate does not match the pin this session was granted (presented sha256 {})",
                  presented)));
}

}  // namespace tavrel::crypto
