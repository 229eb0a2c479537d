#include "common/crypto/certificate.hpp"
#include "common/crypto/client_identity.hpp"
#include "common/crypto/digest.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::crypto {
namespace {

TEST(ClientCertificate, IsAFreshSelfSignedP256CertificateThatNeverRunsOut) {
  const ClientIdentity first = make_client_certificate().value();
  const ClientIdentity second = make_client_certificate().value();
  EXPECT_NE(first.certificate, second.certificate);
  EXPECT_NE(first.certificate_sha256, second.certificate_sha256);
  EXPECT_EQ(first.certificate_sha256, sha256(first.certificate));

  const auto certificate = Certificate::from_der(first.certificate);
  ASSERT_TRUE(certificate);
  EXPECT_EQ(certificate->key_kind(), KeyKind::P256);
  EXPECT_TRUE(certificate->signed_by(*certificate));
  EXPECT_EQ(certificate->signature_algorithm(), GNUTLS_SIGN_ECDSA_SHA256);
  EXPECT_EQ(certificate->not_before(), 157'766'400);
  EXPECT_EQ(certificate->not_after(), 253'402'300'799);  // 9999-12-31T23:59:59Z
  EXPECT_FALSE(certificate->purposes());
}

TEST(ClientCertificate, KeyIsThePkcs8OfTheCertificatesKey) {
  const ClientIdentity identity = make_client_certificate().value();
  gnutls_x509_privkey_t raw = nullptr;
  ASSERT_GE(gnutls_x509_privkey_init(&raw), 0);
  const PrivateKeyHandle key(raw);
  const gnutls_datum_t pkcs8 = datum_of(identity.private_key);
  ASSERT_GE(gnutls_x509_privkey_import_pkcs8(raw, &pkcs8, GNUTLS_X509_FMT_DER, nullptr, GNUTLS_PKCS_PLAIN), 0);

  gnutls_privkey_t signer = nullptr;
  ASSERT_GE(gnutls_privkey_init(&signer), 0);
  ASSERT_GE(gnutls_privkey_import_x509(signer, raw, 0), 0);
  const gnutls_datum_t data = datum_of(bytes_of("proof"));
  GnutlsBytes signature;
  ASSERT_GE(gnutls_privkey_sign_data(signer, GNUTLS_DIG_SHA256, 0, &data, &signature.datum), 0);
  gnutls_privkey_deinit(signer);
  EXPECT_TRUE(Certificate::from_der(identity.certificate)->verifies_es256(bytes_of("proof"), signature.copy()));
  EXPECT_FALSE(Certificate::from_der(identity.certificate)->verifies_es256(bytes_of("other"), signature.copy()));
}

}  // namespace
}  // namespace tavrel::crypto
