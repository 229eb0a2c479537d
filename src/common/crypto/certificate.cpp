#include "common/crypto/certificate.hpp"

#include <array>
#include <vector>

namespace tavrel::crypto {

std::optional<Certificate> Certificate::from_der(ByteView der) {
  gnutls_x509_crt_t raw = nullptr;
  if (gnutls_x509_crt_init(&raw) < 0) return std::nullopt;
  CertificateHandle handle(raw);
  const gnutls_datum_t data = datum_of(der);
  if (gnutls_x509_crt_import(raw, &data, GNUTLS_X509_FMT_DER) < 0) return std::nullopt;
  return Certificate(std::move(handle), to_bytes(der));
}

bool Certificate::signed_by(const Certificate& issuer) const {
  if (gnutls_x509_crt_check_issuer(get(), issuer.get()) != 1) return false;
  constexpr unsigned kSignatureOnly =
      GNUTLS_VERIFY_DISABLE_CA_SIGN | GNUTLS_VERIFY_DISABLE_TIME_CHECKS | GNUTLS_VERIFY_DISABLE_TRUSTED_TIME_CHECKS;
  gnutls_x509_crt_t subject = get();
  gnutls_x509_crt_t signer = issuer.get();
  unsigned status = 0;
  return gnutls_x509_crt_list_verify(&subject, 1, &signer, 1, nullptr, 0, kSignatureOnly, &status) >= 0 && status == 0;
}

bool Certificate::is_ca() const {
  unsigned critical = 0;
  unsigned ca = 0;
  int path_length = 0;
  return gnutls_x509_crt_get_basic_constraints(get(), &critical, &ca, &path_length) >= 0 && ca != 0;
}

namespace {

bool has_alternative_name(gnutls_x509_crt_t certificate, gnutls_x509_subject_alt_name_t wanted) {
  std::vector<char> name(256);
  for (unsigned index = 0;;) {
    size_t size = name.size();
    const int kind = gnutls_x509_crt_get_subject_alt_name(certificate, index, name.data(), &size, nullptr);
    if (kind == GNUTLS_E_SHORT_MEMORY_BUFFER) {
      name.resize(size + 1);
      continue;
    }
    if (kind == static_cast<int>(wanted)) return true;
    if (kind < 0 && kind != GNUTLS_E_UNKNOWN_ALGORITHM) return false;  // no more names, or none readable
    ++index;
  }
}

// An address as GnuTLS reads a server name: four dotted decimals, or anything with a colon (no DNS name has one).
bool looks_like_address(std::string_view name) {
  if (name.contains(':')) return true;
  int parts = 1;
  for (char c : name) {
    if (c == '.') {
      ++parts;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return parts == 4;
}

}  // namespace

// GnuTLS falls back to the subject's common name when a certificate lists no DNS name, and has no switch to
// refuse that; a certificate is therefore asked first whether it holds a name of the kind looked for. Where it
// does, GnuTLS compares only those.
bool Certificate::matches_name(std::string_view server_name) const {
  const std::string name(server_name);
  const auto kind = looks_like_address(name) ? GNUTLS_SAN_IPADDRESS : GNUTLS_SAN_DNSNAME;
  if (!has_alternative_name(get(), kind)) return false;
  return gnutls_x509_crt_check_hostname2(get(), name.c_str(), 0) != 0;
}

time_t Certificate::not_before() const { return gnutls_x509_crt_get_activation_time(get()); }

time_t Certificate::not_after() const { return gnutls_x509_crt_get_expiration_time(get()); }

std::optional<std::vector<std::string>> Certificate::purposes() const {
  std::vector<std::string> found;
  for (unsigned index = 0;; ++index) {
    std::array<char, 256> oid{};
    size_t size = oid.size();
    if (gnutls_x509_crt_get_key_purpose_oid(get(), index, oid.data(), &size, nullptr) < 0) break;
    found.emplace_back(oid.data());
  }
  if (found.empty()) return std::nullopt;
  return found;
}

gnutls_sign_algorithm_t Certificate::signature_algorithm() const {
  const int algorithm = gnutls_x509_crt_get_signature_algorithm(get());
  return algorithm < 0 ? GNUTLS_SIGN_UNKNOWN : static_cast<gnutls_sign_algorithm_t>(algorithm);
}

KeyKind Certificate::key_kind() const {
  unsigned bits = 0;
  const int algorithm = gnutls_x509_crt_get_pk_algorithm(get(), &bits);
  if (algorithm == GNUTLS_PK_EDDSA_ED25519) return KeyKind::Ed25519;
  if (algorithm == GNUTLS_PK_RSA || algorithm == GNUTLS_PK_RSA_PSS) return KeyKind::Rsa;
  if (algorithm != GNUTLS_PK_ECDSA) return KeyKind::Other;
  gnutls_ecc_curve_t curve = GNUTLS_ECC_CURVE_INVALID;
  GnutlsBytes x;
  GnutlsBytes y;
  if (gnutls_x509_crt_get_pk_ecc_raw(get(), &curve, &x.datum, &y.datum) < 0) return KeyKind::Other;
  if (curve == GNUTLS_ECC_CURVE_SECP256R1) return KeyKind::P256;
  if (curve == GNUTLS_ECC_CURVE_SECP384R1) return KeyKind::P384;
  return KeyKind::Other;
}

unsigned Certificate::key_bits() const {
  unsigned bits = 0;
  return gnutls_x509_crt_get_pk_algorithm(get(), &bits) < 0 ? 0 : bits;
}

bool Certificate::verifies_es256(ByteView data, ByteView signature) const {
  if (key_kind() != KeyKind::P256) return false;
  gnutls_pubkey_t raw = nullptr;
  if (gnutls_pubkey_init(&raw) < 0) return false;
  const PublicKeyHandle key(raw);
  if (gnutls_pubkey_import_x509(raw, get(), 0) < 0) return false;
  const gnutls_datum_t signed_data = datum_of(data);
  const gnutls_datum_t signature_data = datum_of(signature);
  return gnutls_pubkey_verify_data2(raw, GNUTLS_SIGN_ECDSA_SHA256, 0, &signed_data, &signature_data) >= 0;
}

}  // namespace tavrel::crypto
