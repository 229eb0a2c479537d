#include "common/crypto/certificate_summary.hpp"

#include "common/crypto/certificate.hpp"

namespace tavrel::crypto {

Result<CertificateSummary> summarise_certificate(ByteView der) {
  gnutls_x509_crt_t raw = nullptr;
  if (const int code = gnutls_x509_crt_init(&raw); code < 0) return fail(Error(gnutls_strerror(code)));
  const CertificateHandle certificate(raw);
  const gnutls_datum_t data = datum_of(der);
  if (const int code = gnutls_x509_crt_import(raw, &data, GNUTLS_X509_FMT_DER); code < 0) {
    return fail(Error(gnutls_strerror(code)));
  }
  GnutlsBytes subject;
  if (const int code = gnutls_x509_crt_get_dn3(raw, &subject.datum, 0); code < 0) {
    return fail(Error(gnutls_strerror(code)));
  }
  unsigned int critical = 0;
  return CertificateSummary{
      .subject = std::string(reinterpret_cast<const char*>(subject.datum.data), subject.datum.size),
      .is_ca = gnutls_x509_crt_get_basic_constraints(raw, &critical, nullptr, nullptr) > 0,
      .not_before = gnutls_x509_crt_get_activation_time(raw),
      .not_after = gnutls_x509_crt_get_expiration_time(raw),
  };
}

}  // namespace tavrel::crypto
