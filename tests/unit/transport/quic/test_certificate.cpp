#include "unit/transport/quic/test_certificate.hpp"

#include <gnutls/abstract.h>
#include <gnutls/x509.h>

#include <stdexcept>

#include "common/base/scope.hpp"
#include "common/base/time.hpp"

namespace tavrel::test {
namespace {

void must(int status, const char* step) {
  if (status < 0) throw std::runtime_error(std::string(step) + ": " + gnutls_strerror(status));
}

Bytes take(gnutls_datum_t& datum) {
  Bytes bytes(datum.data, datum.data + datum.size);
  gnutls_free(datum.data);
  return bytes;
}

}  // namespace

crypto::ClientIdentity make_test_certificate(const std::string& name) {
  gnutls_x509_privkey_t raw_key = nullptr;
  must(gnutls_x509_privkey_init(&raw_key), "making a key");
  Owned<gnutls_x509_privkey_int, gnutls_x509_privkey_deinit> key(raw_key);
  must(gnutls_x509_privkey_generate(key.get(), GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0),
       "generating a key");
  gnutls_x509_crt_t raw_certificate = nullptr;
  must(gnutls_x509_crt_init(&raw_certificate), "making a certificate");
  Owned<gnutls_x509_crt_int, gnutls_x509_crt_deinit> certificate(raw_certificate);
  must(gnutls_x509_crt_set_version(certificate.get(), 3), "setting the version");
  const uint8_t serial[] = {0x01, 0x02, 0x03, 0x04};
  must(gnutls_x509_crt_set_serial(certificate.get(), serial, sizeof(serial)), "setting the serial");
  const auto now = static_cast<time_t>(now_unix_seconds());
  must(gnutls_x509_crt_set_activation_time(certificate.get(), now - 3600), "setting the start");
  must(gnutls_x509_crt_set_expiration_time(certificate.get(), now + 86'400), "setting the end");
  const std::string dn = "CN=" + name;
  must(gnutls_x509_crt_set_dn(certificate.get(), dn.c_str(), nullptr), "naming the subject");
  must(gnutls_x509_crt_set_subject_alt_name(certificate.get(), GNUTLS_SAN_DNSNAME, name.data(),
                                            static_cast<unsigned>(name.size()), GNUTLS_FSAN_SET),
       "naming the host");
  must(gnutls_x509_crt_set_key(certificate.get(), key.get()), "setting the key");
  must(gnutls_x509_crt_sign2(certificate.get(), certificate.get(), key.get(), GNUTLS_DIG_SHA256, 0), "signing");

  gnutls_datum_t certificate_der{};
  must(gnutls_x509_crt_export2(certificate.get(), GNUTLS_X509_FMT_DER, &certificate_der), "exporting");
  gnutls_datum_t key_der{};
  must(gnutls_x509_privkey_export2_pkcs8(key.get(), GNUTLS_X509_FMT_DER, nullptr, GNUTLS_PKCS_PLAIN, &key_der),
       "exporting the key");
  return {.certificate = take(certificate_der), .private_key = take(key_der)};
}

}  // namespace tavrel::test
