#pragma once

#include <gnutls/abstract.h>
#include <gnutls/x509.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/bytes.hpp"

// GnuTLS's X.509 objects, owned. Only this component's sources include this header.
namespace tavrel::crypto {

struct CertificateFree {
  void operator()(gnutls_x509_crt_t certificate) const { gnutls_x509_crt_deinit(certificate); }
};
using CertificateHandle = std::unique_ptr<std::remove_pointer_t<gnutls_x509_crt_t>, CertificateFree>;

struct PrivateKeyFree {
  void operator()(gnutls_x509_privkey_t key) const { gnutls_x509_privkey_deinit(key); }
};
using PrivateKeyHandle = std::unique_ptr<std::remove_pointer_t<gnutls_x509_privkey_t>, PrivateKeyFree>;

struct PublicKeyFree {
  void operator()(gnutls_pubkey_t key) const { gnutls_pubkey_deinit(key); }
};
using PublicKeyHandle = std::unique_ptr<std::remove_pointer_t<gnutls_pubkey_t>, PublicKeyFree>;

// Bytes that GnuTLS allocated.
class GnutlsBytes {
 public:
  GnutlsBytes() = default;
  GnutlsBytes(const GnutlsBytes&) = delete;
  ~GnutlsBytes() { gnutls_free(datum.data); }

  Bytes copy() const { return {datum.data, datum.data + datum.size}; }

  gnutls_datum_t datum{};
};

inline gnutls_datum_t datum_of(ByteView bytes) {
  return {const_cast<unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size())};
}

// A public key's kind, as far as signatures on certificates and tickets care.
enum class KeyKind { P256, P384, Ed25519, Rsa, Other };

// One certificate, read from DER. Move-only.
class Certificate {
 public:
  static std::optional<Certificate> from_der(ByteView der);

  gnutls_x509_crt_t get() const { return handle_.get(); }
  ByteView der() const { return der_; }

  // The issuer's name matches and its key made the signature. Nothing else of either certificate is judged.
  bool signed_by(const Certificate& issuer) const;
  bool is_ca() const;
  // A DNS name against the certificate's DNS names, an IP address against its IP addresses. The subject's common
  // name stands for nothing: a certificate without a name of the right kind matches no name.
  bool matches_name(std::string_view server_name) const;

  time_t not_before() const;                                 // -1 when unreadable
  time_t not_after() const;                                  // -1 when it never runs out
  std::optional<std::vector<std::string>> purposes() const;  // none without the extended-key-usage extension

  gnutls_sign_algorithm_t signature_algorithm() const;
  KeyKind key_kind() const;
  unsigned key_bits() const;  // the public key's size, as its algorithm counts it

  // Whether `signature` (DER) is an ECDSA P-256 signature with SHA-256 over `data`, by this certificate's key.
  bool verifies_es256(ByteView data, ByteView signature) const;

 private:
  Certificate(CertificateHandle handle, Bytes der) : handle_(std::move(handle)), der_(std::move(der)) {}

  CertificateHandle handle_;
  Bytes der_;
};

}  // namespace tavrel::crypto
