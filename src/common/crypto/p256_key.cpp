#include "common/crypto/p256_key.hpp"

#include <gnutls/abstract.h>
#include <gnutls/crypto.h>

#include <algorithm>

#include "common/crypto/certificate.hpp"

namespace tavrel::crypto {

struct P256Key::Held {
  ~Held() { gnutls_privkey_deinit(key); }
  gnutls_privkey_t key = nullptr;
};

namespace {

constexpr size_t kCoordinate = 32;

// A big-endian integer that GnuTLS gave, perhaps with a leading zero or shorter, as exactly 32 bytes.
Bytes fixed_width(const gnutls_datum_t& value) {
  Bytes out(kCoordinate, 0);
  const size_t size = value.size;
  const size_t copied = std::min(size, kCoordinate);
  std::copy(value.data + size - copied, value.data + size, out.begin() + static_cast<ptrdiff_t>(kCoordinate - copied));
  return out;
}

Result<> step(int code, std::string_view what) {
  if (code < 0) return fail("{}: {}", what, gnutls_strerror(code));
  return {};
}

}  // namespace

Result<P256Key> P256Key::generate() {
  auto held = std::make_shared<Held>();
  TRY(step(gnutls_privkey_init(&held->key), "setting up a key"));
  TRY(step(gnutls_privkey_generate2(held->key, GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0,
                                    nullptr, 0),
           "generating a P-256 key"));
  return P256Key(std::move(held));
}

Bytes P256Key::public_point() const {
  GnutlsBytes x, y;
  gnutls_ecc_curve_t curve{};
  if (gnutls_privkey_export_ecc_raw(held_->key, &curve, &x.datum, &y.datum, nullptr) < 0) return {};
  Bytes point{0x04};
  append(point, fixed_width(x.datum));
  append(point, fixed_width(y.datum));
  return point;
}

Result<Bytes> P256Key::sign(ByteView message) const {
  GnutlsBytes der;
  const gnutls_datum_t data = datum_of(message);
  TRY(step(gnutls_privkey_sign_data(held_->key, GNUTLS_DIG_SHA256, 0, &data, &der.datum), "signing"));
  GnutlsBytes r, s;
  TRY(step(gnutls_decode_rs_value(&der.datum, &r.datum, &s.datum), "reading the signature"));
  Bytes raw = fixed_width(r.datum);
  append(raw, fixed_width(s.datum));
  return raw;
}

bool verify_p256(ByteView public_point, ByteView message, ByteView signature) {
  if (public_point.size() != 1 + 2 * kCoordinate || public_point[0] != 0x04 || signature.size() != 2 * kCoordinate) {
    return false;
  }
  gnutls_pubkey_t raw = nullptr;
  if (gnutls_pubkey_init(&raw) < 0) return false;
  const PublicKeyHandle key(raw);
  const gnutls_datum_t x = datum_of(public_point.subspan(1, kCoordinate));
  const gnutls_datum_t y = datum_of(public_point.subspan(1 + kCoordinate));
  if (gnutls_pubkey_import_ecc_raw(raw, GNUTLS_ECC_CURVE_SECP256R1, &x, &y) < 0) return false;
  const gnutls_datum_t r = datum_of(signature.first(kCoordinate));
  const gnutls_datum_t s = datum_of(signature.subspan(kCoordinate));
  GnutlsBytes der;
  if (gnutls_encode_rs_value(&der.datum, &r, &s) < 0) return false;
  const gnutls_datum_t data = datum_of(message);
  return gnutls_pubkey_verify_data2(raw, GNUTLS_SIGN_ECDSA_SHA256, 0, &data, &der.datum) >= 0;
}

}  // namespace tavrel::crypto
