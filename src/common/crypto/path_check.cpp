#include "common/crypto/path_check.hpp"

#include <algorithm>

#include "common/crypto/certificate.hpp"

namespace tavrel::crypto {

// The anchors twice: as certificates to build paths with, and in GnuTLS's trust list, which owns its own copies
// and checks signatures, CA constraints and name constraints.
struct TrustAnchors::Store {
  struct ListFree {
    void operator()(gnutls_x509_trust_list_t list) const { gnutls_x509_trust_list_deinit(list, 1); }
  };

  std::vector<Certificate> anchors;
  std::unique_ptr<std::remove_pointer_t<gnutls_x509_trust_list_t>, ListFree> list;
};

namespace {

using Kind = PathFailure::Kind;

std::unique_ptr<TrustAnchors::Store> empty_store() {
  auto store = std::make_unique<TrustAnchors::Store>();
  gnutls_x509_trust_list_t list = nullptr;
  if (gnutls_x509_trust_list_init(&list, 0) < 0) throw std::bad_alloc();
  store->list.reset(list);
  return store;
}

bool add_anchor(TrustAnchors::Store& store, ByteView der) {
  auto anchor = Certificate::from_der(der);
  if (!anchor) return false;
  gnutls_x509_crt_t raw = nullptr;
  if (gnutls_x509_crt_init(&raw) < 0) return false;
  CertificateHandle owned(raw);
  const gnutls_datum_t data = datum_of(der);
  if (gnutls_x509_crt_import(raw, &data, GNUTLS_X509_FMT_DER) < 0) return false;
  if (gnutls_x509_trust_list_add_cas(store.list.get(), &raw, 1, 0) != 1) return false;
  std::ignore = owned.release();  // the list's now
  store.anchors.push_back(*std::move(anchor));
  return true;
}

PathFailure failure(Kind kind, std::string name) { return {kind, std::move(name)}; }

// A path from the leaf up to the certificate that an anchor signed, through the candidates in whatever order they
// came. Each candidate serves once, so the walk ends.
std::expected<std::vector<const Certificate*>, PathFailure> build_path(const Certificate& leaf,
                                                                       std::span<const Certificate> candidates,
                                                                       std::span<const Certificate> anchors) {
  std::vector<const Certificate*> path{&leaf};
  std::vector<bool> used(candidates.size());
  while (true) {
    const Certificate& top = *path.back();
    if (std::ranges::any_of(anchors, [&](const Certificate& anchor) { return top.signed_by(anchor); })) return path;
    size_t next = 0;
    while (next < candidates.size() && (used[next] || !top.signed_by(candidates[next]))) ++next;
    if (next == candidates.size()) return std::unexpected(failure(Kind::UnknownIssuer, "UnknownIssuer"));
    used[next] = true;
    path.push_back(&candidates[next]);
  }
}

const Certificate& issuer_of(std::span<const Certificate* const> path, size_t index,
                             std::span<const Certificate> anchors) {
  if (index + 1 < path.size()) return *path[index + 1];
  return *std::ranges::find_if(anchors, [&](const Certificate& anchor) { return path[index]->signed_by(anchor); });
}

constexpr unsigned kSmallestRsaKey = 2048;

bool deployment_signature(gnutls_sign_algorithm_t algorithm, KeyKind key) {
  switch (algorithm) {
    case GNUTLS_SIGN_ECDSA_SHA256:
    case GNUTLS_SIGN_ECDSA_SHA384:
      return key == KeyKind::P256 || key == KeyKind::P384;
    case GNUTLS_SIGN_EDDSA_ED25519:
      return key == KeyKind::Ed25519;
    default:
      return false;
  }
}

bool rsa_signature(gnutls_sign_algorithm_t algorithm, const Certificate& issuer) {
  switch (algorithm) {
    case GNUTLS_SIGN_RSA_SHA256:
    case GNUTLS_SIGN_RSA_SHA384:
    case GNUTLS_SIGN_RSA_SHA512:
    case GNUTLS_SIGN_RSA_PSS_SHA256:
    case GNUTLS_SIGN_RSA_PSS_SHA384:
    case GNUTLS_SIGN_RSA_PSS_SHA512:
    case GNUTLS_SIGN_RSA_PSS_RSAE_SHA256:
    case GNUTLS_SIGN_RSA_PSS_RSAE_SHA384:
    case GNUTLS_SIGN_RSA_PSS_RSAE_SHA512:
      return issuer.key_kind() == KeyKind::Rsa && issuer.key_bits() >= kSmallestRsaKey;
    default:
      return false;
  }
}

bool signature_accepted(const Certificate& certificate, const Certificate& issuer, SignatureSet set) {
  const gnutls_sign_algorithm_t algorithm = certificate.signature_algorithm();
  if (deployment_signature(algorithm, issuer.key_kind())) return true;
  return set == SignatureSet::Tls && rsa_signature(algorithm, issuer);
}

struct StatusName {
  unsigned bit;
  Kind kind;
  std::string_view name;
};

constexpr StatusName kStatusNames[] = {
    {GNUTLS_CERT_SIGNER_NOT_FOUND, Kind::UnknownIssuer, "UnknownIssuer"},
    {GNUTLS_CERT_SIGNATURE_FAILURE, Kind::Other, "BadSignature"},
    {GNUTLS_CERT_SIGNER_NOT_CA, Kind::Other, "IssuerNotCa"},
    {GNUTLS_CERT_SIGNER_CONSTRAINTS_FAILURE, Kind::Other, "IssuerConstraintsViolated"},
    {GNUTLS_CERT_INSECURE_ALGORITHM, Kind::Other, "UnsupportedSignatureAlgorithm"},
};

std::expected<void, PathFailure> verify_signatures(const TrustAnchors::Store& store,
                                                   std::span<const Certificate* const> path) {
  std::vector<gnutls_x509_crt_t> certificates;
  for (const Certificate* certificate : path) certificates.push_back(certificate->get());
  constexpr unsigned kFlags = GNUTLS_VERIFY_DISABLE_TIME_CHECKS | GNUTLS_VERIFY_DISABLE_TRUSTED_TIME_CHECKS |
                              GNUTLS_VERIFY_DO_NOT_ALLOW_UNSORTED_CHAIN;
  unsigned status = 0;
  if (gnutls_x509_trust_list_verify_crt2(store.list.get(), certificates.data(),
                                         static_cast<unsigned>(certificates.size()), nullptr, 0, kFlags, &status,
                                         nullptr) < 0) {
    return std::unexpected(failure(Kind::Other, "InvalidCertificate"));
  }
  if (status == 0) return {};
  for (const StatusName& known : kStatusNames) {
    if (status & known.bit) return std::unexpected(failure(known.kind, std::string(known.name)));
  }
  return std::unexpected(failure(Kind::Other, "InvalidCertificate"));
}

std::expected<void, PathFailure> check_dates(const Certificate& certificate, int64_t unix_seconds) {
  const time_t not_before = certificate.not_before();
  const time_t not_after = certificate.not_after();
  if (not_before == static_cast<time_t>(-1)) return std::unexpected(failure(Kind::BadEncoding, "BadDerTime"));
  if (unix_seconds < not_before) return std::unexpected(failure(Kind::OutOfDate, "CertNotValidYet"));
  if (not_after != static_cast<time_t>(-1) && unix_seconds > not_after) {
    return std::unexpected(failure(Kind::OutOfDate, "CertExpired"));
  }
  return {};
}

std::expected<void, PathFailure> check_purpose(const Certificate& certificate, bool is_leaf, const PathRules& rules) {
  const auto listed = certificate.purposes();
  const bool required = rules.rule == PurposeRule::Required || (rules.rule == PurposeRule::RequiredOfLeaf && is_leaf);
  if (!listed && !required) return {};
  if (listed && std::ranges::find(*listed, rules.purpose) != listed->end()) return {};
  return std::unexpected(failure(Kind::LacksPurpose, "RequiredEkuNotFound"));
}

}  // namespace

TrustAnchors::TrustAnchors(std::unique_ptr<Store> store) : store_(std::move(store)) {}
TrustAnchors::TrustAnchors(TrustAnchors&&) noexcept = default;
TrustAnchors& TrustAnchors::operator=(TrustAnchors&&) noexcept = default;
TrustAnchors::~TrustAnchors() = default;

TrustAnchors TrustAnchors::from_der(std::span<const Bytes> roots) {
  auto store = empty_store();
  for (const Bytes& root : roots) add_anchor(*store, root);
  return TrustAnchors(std::move(store));
}

std::expected<TrustAnchors, std::string> TrustAnchors::from_der_strictly(std::span<const Bytes> roots) {
  auto store = empty_store();
  for (size_t index = 0; index < roots.size(); ++index) {
    if (!add_anchor(*store, roots[index])) {
      return std::unexpected(std::format("trust root {} of {} is not a certificate", index + 1, roots.size()));
    }
  }
  return TrustAnchors(std::move(store));
}

bool TrustAnchors::empty() const { return store_->anchors.empty(); }

// Only a path that the anchors vouch for is judged on its dates and purposes.
std::expected<void, PathFailure> PathCheck::verify(const TrustAnchors& anchors, ByteView leaf_der,
                                                   std::span<const Bytes> intermediates, const PathRules& rules) {
  const auto leaf = Certificate::from_der(leaf_der);
  if (!leaf) return std::unexpected(failure(Kind::BadEncoding, "BadDer"));
  if (leaf->is_ca()) return std::unexpected(failure(Kind::Other, "CaUsedAsEndEntity"));
  std::vector<Certificate> candidates;
  for (const Bytes& der : intermediates) {
    if (auto candidate = Certificate::from_der(der)) candidates.push_back(*std::move(candidate));
  }

  const std::span<const Certificate> roots = anchors.store_->anchors;
  const auto path = build_path(*leaf, candidates, roots);
  if (!path) return std::unexpected(path.error());
  for (size_t index = 0; index < path->size(); ++index) {
    if (!signature_accepted(*(*path)[index], issuer_of(*path, index, roots), rules.signatures)) {
      return std::unexpected(failure(Kind::Other, "UnsupportedSignatureAlgorithm"));
    }
  }
  // The leaf's own key signs the handshake: an RSA key held to the same floor as its issuers'.
  if (const Certificate& own = *leaf; own.key_kind() == KeyKind::Rsa && own.key_bits() < kSmallestRsaKey) {
    return std::unexpected(failure(Kind::Other, "UnsupportedSignatureAlgorithm"));
  }
  if (auto verified = verify_signatures(*anchors.store_, *path); !verified) return verified;
  for (const Certificate* certificate : *path) {
    if (auto dated = check_dates(*certificate, rules.unix_seconds); !dated) return dated;
    if (auto meant = check_purpose(*certificate, certificate == path->front(), rules); !meant) return meant;
  }
  return {};
}

}  // namespace tavrel::crypto
