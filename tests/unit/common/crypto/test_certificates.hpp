#pragma once

#include <gnutls/abstract.h>
#include <gnutls/x509.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/process.hpp"
#include "common/crypto/certificate.hpp"
#include "common/crypto/pem.hpp"

// Certificates made in the test, so that each case shows the one property it is about.
namespace tavrel::test {

inline constexpr int64_t kDay = 86'400;
inline constexpr int64_t kNow = 1'800'000'000;  // 2027-01-15: the time at which the tests check
inline constexpr std::string_view kServerAuth = "1.3.6.1.5.5.7.3.1";

enum class KeyType { P256, P384, Rsa, RsaPss, SmallRsa };

struct CertificateSpec {
  std::string name = "test";
  bool ca = false;
  std::vector<std::string> purposes;  // empty: no extended-key-usage extension
  std::vector<std::string> dns_names;
  int64_t not_before = kNow - kDay;
  int64_t not_after = kNow + 365 * kDay;
  KeyType key = KeyType::P256;
};

inline void must(int code) {
  if (code < 0) throw std::runtime_error(gnutls_strerror(code));
}

// A certificate and its key, able to issue others.
class TestAuthority {
 public:
  // A self-signed root.
  static TestAuthority root(CertificateSpec spec = {.name = "test root", .ca = true}) { return make(spec, nullptr); }

  TestAuthority issue(const CertificateSpec& spec) const { return make(spec, this); }

  const Bytes& der() const { return der_; }
  std::string pem() const { return crypto::to_pem("CERTIFICATE", der_); }

  // ECDSA with SHA-256, DER-encoded, with this certificate's key.
  Bytes sign(ByteView data) const {
    gnutls_privkey_t raw = nullptr;
    must(gnutls_privkey_init(&raw));
    const std::unique_ptr<std::remove_pointer_t<gnutls_privkey_t>, decltype(&gnutls_privkey_deinit)> key(
        raw, gnutls_privkey_deinit);
    must(gnutls_privkey_import_x509(raw, key_.get(), 0));
    const gnutls_datum_t signed_data = crypto::datum_of(data);
    crypto::GnutlsBytes signature;
    must(gnutls_privkey_sign_data(raw, GNUTLS_DIG_SHA256, 0, &signed_data, &signature.datum));
    return signature.copy();
  }

 private:
  static TestAuthority make(const CertificateSpec& spec, const TestAuthority* issuer) {
    TestAuthority made;
    gnutls_x509_privkey_t key = nullptr;
    must(gnutls_x509_privkey_init(&key));
    made.key_.reset(key);
    switch (spec.key) {
      case KeyType::P256:
        must(gnutls_x509_privkey_generate(key, GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0));
        break;
      case KeyType::P384:
        must(gnutls_x509_privkey_generate(key, GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP384R1), 0));
        break;
      case KeyType::Rsa:
        must(gnutls_x509_privkey_generate(key, GNUTLS_PK_RSA, 2048, 0));
        break;
      case KeyType::RsaPss:
        must(gnutls_x509_privkey_generate(key, GNUTLS_PK_RSA_PSS, 2048, 0));
        break;
      case KeyType::SmallRsa:
        must(gnutls_x509_privkey_generate(key, GNUTLS_PK_RSA, 1024, 0));
        break;
    }
    gnutls_x509_crt_t raw = nullptr;
    must(gnutls_x509_crt_init(&raw));
    made.certificate_.reset(raw);
    uint8_t serial[12];
    fill_random(serial);
    serial[0] &= 0x7F;
    must(gnutls_x509_crt_set_version(raw, 3));
    must(gnutls_x509_crt_set_serial(raw, serial, sizeof serial));
    must(gnutls_x509_crt_set_dn_by_oid(raw, GNUTLS_OID_X520_COMMON_NAME, 0, spec.name.data(), spec.name.size()));
    must(gnutls_x509_crt_set_activation_time(raw, static_cast<time_t>(spec.not_before)));
    must(gnutls_x509_crt_set_expiration_time(raw, static_cast<time_t>(spec.not_after)));
    must(gnutls_x509_crt_set_key(raw, key));
    must(gnutls_x509_crt_set_basic_constraints(raw, spec.ca, -1));
    if (spec.ca) must(gnutls_x509_crt_set_key_usage(raw, GNUTLS_KEY_KEY_CERT_SIGN | GNUTLS_KEY_CRL_SIGN));
    for (const std::string& purpose : spec.purposes) must(gnutls_x509_crt_set_key_purpose_oid(raw, purpose.c_str(), 0));
    for (const std::string& name : spec.dns_names) {
      must(gnutls_x509_crt_set_subject_alt_name(raw, GNUTLS_SAN_DNSNAME, name.data(), name.size(), GNUTLS_FSAN_APPEND));
    }
    uint8_t key_id[64];
    size_t key_id_size = sizeof key_id;
    must(gnutls_x509_crt_get_key_id(raw, 0, key_id, &key_id_size));
    must(gnutls_x509_crt_set_subject_key_id(raw, key_id, key_id_size));
    if (issuer) {
      must(gnutls_x509_crt_set_authority_key_id(raw, issuer->key_id_.data(), issuer->key_id_.size()));
      const bool p384 = issuer->spec_key_ == KeyType::P384;
      must(gnutls_x509_crt_sign2(raw, issuer->certificate_.get(), issuer->key_.get(),
                                 p384 ? GNUTLS_DIG_SHA384 : GNUTLS_DIG_SHA256, 0));
    } else {
      must(gnutls_x509_crt_sign2(raw, raw, key, spec.key == KeyType::P384 ? GNUTLS_DIG_SHA384 : GNUTLS_DIG_SHA256, 0));
    }
    made.key_id_.assign(key_id, key_id + key_id_size);
    made.spec_key_ = spec.key;
    crypto::GnutlsBytes der;
    must(gnutls_x509_crt_export2(raw, GNUTLS_X509_FMT_DER, &der.datum));
    made.der_ = der.copy();
    return made;
  }

  crypto::CertificateHandle certificate_;
  crypto::PrivateKeyHandle key_;
  Bytes key_id_;
  KeyType spec_key_ = KeyType::P256;
  Bytes der_;
};

}  // namespace tavrel::test
