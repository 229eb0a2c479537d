#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/bytes.hpp"

namespace tavrel::crypto {

class Certificate;

// Certificates that are trusted as they stand: a subject, a public key and any name constraints, but no dates.
// Immutable once made, so that connections on any thread may share one.
class TrustAnchors {
 public:
  // Roots that cannot be read as certificates are left out.
  static TrustAnchors from_der(std::span<const Bytes> roots);
  // Fails on the first root that cannot be read, naming it by its place in the list.
  static std::expected<TrustAnchors, std::string> from_der_strictly(std::span<const Bytes> roots);

  TrustAnchors(TrustAnchors&&) noexcept;
  TrustAnchors& operator=(TrustAnchors&&) noexcept;
  ~TrustAnchors();

  bool empty() const;

  struct Store;  // GnuTLS's objects, which only the path check sees

 private:
  explicit TrustAnchors(std::unique_ptr<Store> store);

  friend class PathCheck;
  std::unique_ptr<Store> store_;
};

// Whether the certificates of a path must list a purpose in their extended key usage.
enum class PurposeRule {
  Required,        // every certificate but the anchor lists it; one without the extension fails
  RequiredOfLeaf,  // the end-entity certificate lists it, and the others do when they list purposes at all
  WhenListed,      // a certificate that lists purposes includes it
};

// Which signatures a path's certificates may carry.
enum class SignatureSet {
  // ECDSA on P-256 or P-384 with SHA-256 or SHA-384, or Ed25519: what our own deployments sign with.
  Deployment,
  // That, and RSA of 2,048 bits or more with PKCS#1 v1.5 or PSS padding over SHA-256, SHA-384 or SHA-512: what
  // TLS servers present, whose chains are bought from public authorities as often as they are made at home.
  Tls,
};

struct PathRules {
  std::string_view purpose;  // an object identifier in dotted form
  PurposeRule rule = PurposeRule::Required;
  int64_t unix_seconds = 0;  // when the path's certificates must be valid
  SignatureSet signatures = SignatureSet::Deployment;
};

// Why no path was found. `name` is the check's own word for it, such as "UnknownIssuer": it reaches people in
// the texts of refusals, and other code searches for it.
struct PathFailure {
  enum class Kind { BadEncoding, UnknownIssuer, LacksPurpose, OutOfDate, Other };
  Kind kind;
  std::string name;
};

// X.509 path validation from an end-entity certificate to one of the anchors, accepting the signatures of the
// rules' set and no others. Consults no revocation lists and matches no names.
class PathCheck {
 public:
  // `leaf` and `intermediates` are DER; the intermediates may come in any order and need not all be used.
  static std::expected<void, PathFailure> verify(const TrustAnchors& anchors, ByteView leaf,
                                                 std::span<const Bytes> intermediates, const PathRules& rules);
};

}  // namespace tavrel::crypto
