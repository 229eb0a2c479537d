#include <algorithm>

#include "common/base/encoding.hpp"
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

Bytes point_numbered(uint64_t number) {
  Bytes point(65, 0);
  point[0] = 0x04;
  for (size_t at = 64; number > 0; --at, number >>= 8) point[at] = static_cast<uint8_t>(number);
  return point;
}

// The expected serials are the first 20 bytes of each point's SHA-256 as an outside digest gives them, with the top
// bit cleared and the leading zero bytes that DER leaves out taken off.
TEST(ClientCertificate, SerialIsTheStartOfThePointsDigestAsAPositiveInteger) {
  const Bytes generator =
      from_hex(
          "046b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c2964fe342e2fe1a7f9b8ee7eb4a7"
          "c0f9e162bce33576b315ececbb6406837bf51f5")
          .value();
  const std::pair<Bytes, std::string_view> cases[] = {
      {generator, "698bea63dc44a344663ff1429aea10842df27b6b"},            // the digest as it is
      {point_numbered(137), "0080688d4de60f566f2abebc1e992e7afa3f7c77"},  // 80 80...: the zero before 80 stays
      {point_numbered(424), "4b714e09265d2b484da2ffc46dd44bf0477374"},    // 00 4b...: the zero goes
      {point_numbered(82697), "00fcf834fab328309907776e68a552a48569e1"},  // 00 00 fc...: one zero of two goes
  };
  for (const auto& [point, serial] : cases) EXPECT_EQ(to_hex(serial_of_point(point)), serial);

  const ClientIdentity identity = make_client_certificate().value();
  const auto certificate = Certificate::from_der(identity.certificate).value();
  GnutlsBytes x, y;
  gnutls_ecc_curve_t curve{};
  ASSERT_GE(gnutls_x509_crt_get_pk_ecc_raw(certificate.get(), &curve, &x.datum, &y.datum), 0);
  Bytes point{0x04};
  for (const GnutlsBytes* coordinate : {&x, &y}) {
    const Bytes value = coordinate->copy();
    const size_t kept = std::min<size_t>(value.size(), 32);
    point.insert(point.end(), 32 - kept, 0);
    point.insert(point.end(), value.end() - static_cast<ptrdiff_t>(kept), value.end());
  }
  // Right after the version: INTEGER, its length, its bytes.
  const Bytes serial = serial_of_point(point);
  Bytes written{0xA0, 0x03, 0x02, 0x01, 0x02, 0x02, static_cast<uint8_t>(serial.size())};
  append(written, serial);
  EXPECT_NE(std::ranges::search(identity.certificate, written).begin(), identity.certificate.end());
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
