// The persisted device keys, in Windows' CNG key storage.
#include <windows.h>

#include <ncrypt.h>

#include "common/base/encoding.hpp"
#include "common/base/log.hpp"
#include "common/base/os_error.hpp"
#include "common/base/text.hpp"
#include "common/base/wide_win.hpp"
#include "common/crypto/digest.hpp"
#include "desktop/portal/device_key.hpp"

namespace tavrel::portal::device_key {
namespace {

constexpr log::Target kLog{"tavrel::device_key::imp"};
constexpr DWORD kPublicBlobSize = 72;  // BCRYPT_ECCKEY_BLOB, then X and Y

// A provider or key handle, released once.
class CngObject {
 public:
  CngObject() = default;
  CngObject(const CngObject&) = delete;
  CngObject& operator=(const CngObject&) = delete;
  ~CngObject() { reset(); }

  void reset() {
    if (handle_) NCryptFreeObject(handle_);
    handle_ = 0;
  }
  NCRYPT_HANDLE release() { return std::exchange(handle_, 0); }
  NCRYPT_HANDLE get() const { return handle_; }
  NCRYPT_HANDLE* out() { return &handle_; }

 private:
  NCRYPT_HANDLE handle_ = 0;
};

Result<> check(SECURITY_STATUS status) {
  if (status != ERROR_SUCCESS) return fail(os_error(static_cast<uint32_t>(status)));
  return {};
}

Result<> open_provider(bool tpm, CngObject& provider) {
  const wchar_t* name = tpm ? MS_PLATFORM_CRYPTO_PROVIDER : MS_KEY_STORAGE_PROVIDER;
  return check(NCryptOpenStorageProvider(reinterpret_cast<NCRYPT_PROV_HANDLE*>(provider.out()), name, 0));
}

Result<Bytes> export_public_point(NCRYPT_KEY_HANDLE key) {
  DWORD size = 0;
  TRY(check(NCryptExportKey(key, 0, BCRYPT_ECCPUBLIC_BLOB, nullptr, nullptr, 0, &size, 0)));
  Bytes blob(size);
  TRY(check(NCryptExportKey(key, 0, BCRYPT_ECCPUBLIC_BLOB, nullptr, blob.data(), size, &size, 0)));
  blob.resize(size);
  if (blob.size() != kPublicBlobSize || load_le<uint32_t>(blob.data() + 4) != 32) {
    return fail("CNG gave a public key Tavrel cannot read");
  }
  Bytes point{0x04};
  point.insert(point.end(), blob.begin() + 8, blob.end());
  return point;
}

struct OpenedKey {
  CngObject provider;
  CngObject key;
};

Result<> open_persisted(std::string_view reference, OpenedKey& opened) {
  std::string_view name = reference;
  const bool tpm = reference.size() > 3 && strip_prefix(name, "tpm:");
  if (reference.size() <= 3 || (!tpm && !strip_prefix(name, "soft:"))) return fail("not a device key's handle");
  TRY(open_provider(tpm, opened.provider));
  const auto opened_key =
      check(NCryptOpenKey(opened.provider.get(), reinterpret_cast<NCRYPT_KEY_HANDLE*>(opened.key.out()),
                          widen(name).c_str(), 0, NCRYPT_SILENT_FLAG));
  if (!opened_key) return fail("the device key could not be opened: {}", opened_key.error().chain());
  return {};
}

}  // namespace

Result<NewKey> create_in(bool tpm, std::string_view name) {
  CngObject provider;
  TRY(open_provider(tpm, provider));
  CngObject key;
  TRY(check(NCryptCreatePersistedKey(provider.get(), reinterpret_cast<NCRYPT_KEY_HANDLE*>(key.out()),
                                     NCRYPT_ECDSA_P256_ALGORITHM, widen(name).c_str(), 0, 0)));
  if (auto finalised = check(NCryptFinalizeKey(key.get(), NCRYPT_SILENT_FLAG)); !finalised) {
    // A key that never became usable is not left behind under its name.
    if (NCryptDeleteKey(key.get(), 0) == ERROR_SUCCESS) key.release();
    return fail(std::move(finalised).error());
  }
  const Bytes point = TRY(export_public_point(key.get()));
  return NewKey{std::format("{}:{}", tpm ? "tpm" : "soft", name), to_base64url(point)};
}

Result<std::string> sign(std::string_view reference, ByteView message) {
  OpenedKey opened;
  TRY(open_persisted(reference, opened));
  crypto::Sha256 digest = crypto::sha256_digest(message);
  DWORD size = 0;
  const auto key = opened.key.get();
  auto sized = check(NCryptSignHash(key, nullptr, digest.data(), digest.size(), nullptr, 0, &size, NCRYPT_SILENT_FLAG));
  if (!sized) return fail("the device key would not sign: {}", sized.error().chain());
  Bytes signature(size, 0);
  auto signed_ = check(
      NCryptSignHash(key, nullptr, digest.data(), digest.size(), signature.data(), size, &size, NCRYPT_SILENT_FLAG));
  if (!signed_) return fail("the device key would not sign: {}", signed_.error().chain());
  signature.resize(size);
  return to_base64url(signature);
}

void delete_persisted(std::string_view reference) {
  OpenedKey opened;
  if (!open_persisted(reference, opened)) return;
  // A key that is deleted is released with it.
  if (auto deleted = check(NCryptDeleteKey(opened.key.get(), 0)); deleted) {
    opened.key.release();
  } else {
    const std::string error = deleted.error().chain();
    kLog.info("sign-in: the device key could not be deleted", {{"error", error}});
  }
}

}  // namespace tavrel::portal::device_key
