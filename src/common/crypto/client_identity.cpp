#include "common/crypto/client_identity.hpp"

#include <algorithm>

#include "common/crypto/certificate.hpp"
#include "common/crypto/digest.hpp"

namespace tavrel::crypto {
namespace {

constexpr time_t kValidFrom = 157'766'400;  // 1975-01-01T00:00:00Z
// GeneralizedTime 99991231235959Z, which says "no well-defined end". Windows' C library cannot write the year 4096.
constexpr time_t kNoEnd = static_cast<time_t>(-1);
constexpr std::string_view kCommonName = "tavrel client";

Result<> gnutls_step(int code, std::string_view step) {
  if (code >= 0) return {};
  return fail("{}: {}", step, gnutls_strerror(code));
}

Result<PrivateKeyHandle> new_p256_key() {
  gnutls_x509_privkey_t raw = nullptr;
  TRY(gnutls_step(gnutls_x509_privkey_init(&raw), "setting up a key"));
  PrivateKeyHandle key(raw);
  TRY(gnutls_step(
      gnutls_x509_privkey_generate(raw, GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0),
      "generating a P-256 key"));
  return key;
}

constexpr size_t kCoordinate = 32;

// A coordinate as GnuTLS gives it, perhaps with a leading zero or shorter, as exactly 32 bytes.
void append_coordinate(Bytes& to, const gnutls_datum_t& value) {
  const size_t copied = std::min<size_t>(value.size, kCoordinate);
  to.insert(to.end(), kCoordinate - copied, 0);
  to.insert(to.end(), value.data + value.size - copied, value.data + value.size);
}

Result<Bytes> public_point(gnutls_x509_privkey_t key) {
  GnutlsBytes x, y, k;
  gnutls_ecc_curve_t curve{};
  TRY(gnutls_step(gnutls_x509_privkey_export_ecc_raw(key, &curve, &x.datum, &y.datum, &k.datum), "reading the key"));
  Bytes point{0x04};
  append_coordinate(point, x.datum);
  append_coordinate(point, y.datum);
  return point;
}

Result<CertificateHandle> self_signed(gnutls_x509_privkey_t key) {
  gnutls_x509_crt_t raw = nullptr;
  TRY(gnutls_step(gnutls_x509_crt_init(&raw), "setting up a certificate"));
  CertificateHandle certificate(raw);
  const Bytes serial = serial_of_point(TRY(public_point(key)));
  TRY(gnutls_step(gnutls_x509_crt_set_version(raw, 3), "setting the version"));
  TRY(gnutls_step(gnutls_x509_crt_set_serial(raw, serial.data(), serial.size()), "setting the serial number"));
  TRY(gnutls_step(
      gnutls_x509_crt_set_dn_by_oid(raw, GNUTLS_OID_X520_COMMON_NAME, 0, kCommonName.data(), kCommonName.size()),
      "naming the subject"));
  TRY(gnutls_step(gnutls_x509_crt_set_activation_time(raw, kValidFrom), "setting the start"));
  TRY(gnutls_step(gnutls_x509_crt_set_expiration_time(raw, kNoEnd), "setting the end"));
  TRY(gnutls_step(gnutls_x509_crt_set_key(raw, key), "setting the key"));
  TRY(gnutls_step(gnutls_x509_crt_sign2(raw, raw, key, GNUTLS_DIG_SHA256, 0), "signing"));
  return certificate;
}

Result<ClientIdentity> make_identity() {
  const PrivateKeyHandle key = TRY(new_p256_key());
  const CertificateHandle certificate = TRY(self_signed(key.get()));
  GnutlsBytes der;
  TRY(gnutls_step(gnutls_x509_crt_export2(certificate.get(), GNUTLS_X509_FMT_DER, &der.datum), "writing it"));
  GnutlsBytes pkcs8;
  TRY(gnutls_step(
      gnutls_x509_privkey_export2_pkcs8(key.get(), GNUTLS_X509_FMT_DER, nullptr, GNUTLS_PKCS_PLAIN, &pkcs8.datum),
      "writing the key"));
  ClientIdentity identity{der.copy(), pkcs8.copy(), {}};
  identity.certificate_sha256 = sha256(identity.certificate);
  return identity;
}

}  // namespace

Bytes serial_of_point(ByteView point) {
  const Sha256 digest = sha256_digest(point);
  Bytes serial(digest.begin(), digest.begin() + 20);
  serial[0] &= 0x7F;
  // DER writes an INTEGER in as few bytes as it takes: a leading zero stays only before a byte with its top bit set.
  const auto first = std::ranges::find_if(serial, [](uint8_t byte) { return byte != 0; });
  if (first == serial.end()) return Bytes{0};
  const auto start = *first >= 0x80 ? first - 1 : first;
  return Bytes(start, serial.end());
}

Result<ClientIdentity> make_client_certificate() { return TRY(make_identity(), "making a client certificate"); }

}  // namespace tavrel::crypto
