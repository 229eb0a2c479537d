// CNG key storage for a computer without a TPM, in place of a Wine whose key storage makes no ECDSA keys.
//
// Only the software provider exists; the platform provider is missing as it is on such a computer. Keys are
// ECDSA P-256, made and used with nettle, and a named key is kept as its 32-byte private scalar in a file of its
// own under the user's Microsoft\Crypto\Keys, so that it outlives the process as a persisted key does. What the
// real provider refuses is refused with its codes: a key used before it is finalised, a second key of one name,
// a blob or algorithm it does not make, a buffer too small, a handle that is not live.
#include <windows.h>

#include <bcrypt.h>
#include <nettle/bignum.h>
#include <nettle/ecc-curve.h>
#include <nettle/ecc.h>
#include <nettle/ecdsa.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>

extern "C" BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);  // RtlGenRandom

namespace {

using Status = LONG;
using Handle = ULONG_PTR;

constexpr DWORD kOverwriteKeyFlag = 0x80;
constexpr size_t kCoordinate = 32;
constexpr const wchar_t* kSoftwareProvider = L"Microsoft Software Key Storage Provider";
constexpr const wchar_t* kPlatformProvider = L"Microsoft Platform Crypto Provider";

struct Provider {};

struct Key {
  std::wstring name;                                       // empty for a key that is never stored
  std::optional<std::array<uint8_t, kCoordinate>> scalar;  // set once finalised
};

// The live handles: what is not here is refused, as a freed handle is.
std::mutex live_lock;
std::set<void*> live;

template <class Object>
Object* live_object(Handle handle) {
  std::lock_guard lock(live_lock);
  void* pointer = reinterpret_cast<void*>(handle);
  return live.contains(pointer) ? static_cast<Object*>(pointer) : nullptr;
}

template <class Object>
Handle hand_out(Object* object) {
  std::lock_guard lock(live_lock);
  live.insert(object);
  return reinterpret_cast<Handle>(object);
}

// Providers and keys are told apart by a tag in front of each.
enum class Kind : uint32_t { Provider = 0x50525631, Key = 0x4b455931 };
struct Tagged {
  Kind kind;
  Provider provider;
  Key key;
};

Tagged* tagged(Handle handle, Kind kind) {
  auto* object = live_object<Tagged>(handle);
  return object && object->kind == kind ? object : nullptr;
}

void forget(Tagged* object) {
  {
    std::lock_guard lock(live_lock);
    live.erase(object);
  }
  delete object;
}

void random_bytes(void*, size_t length, uint8_t* into) { SystemFunction036(into, static_cast<ULONG>(length)); }

// Names become file names, so only the characters a key name of this program uses are taken.
bool acceptable_name(const wchar_t* name) {
  if (!name || !*name || wcslen(name) > 200) return false;
  for (const wchar_t* at = name; *at; ++at) {
    if (!iswalnum(*at) && *at != L'-' && *at != L'_' && *at != L'.') return false;
  }
  return name[0] != L'.';
}

std::optional<std::wstring> key_file(const std::wstring& name) {
  wchar_t folder[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"APPDATA", folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::nullopt;
  std::wstring path = std::wstring(folder) + L"\\Microsoft";
  CreateDirectoryW(path.c_str(), nullptr);
  path += L"\\Crypto";
  CreateDirectoryW(path.c_str(), nullptr);
  path += L"\\Keys";
  CreateDirectoryW(path.c_str(), nullptr);
  return path + L"\\tavrel-standin-" + name;
}

bool key_exists(const std::wstring& name) {
  const auto path = key_file(name);
  return path && GetFileAttributesW(path->c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A scalar and the curve's point for it, cleared when done.
struct Pair {
  Pair() {
    ecc_scalar_init(&scalar, nettle_get_secp_256r1());
    ecc_point_init(&point, nettle_get_secp_256r1());
  }
  ~Pair() {
    ecc_scalar_clear(&scalar);
    ecc_point_clear(&point);
  }
  bool load(const std::array<uint8_t, kCoordinate>& bytes) {
    mpz_t value;
    mpz_init(value);
    nettle_mpz_set_str_256_u(value, bytes.size(), bytes.data());
    const int ok = ecc_scalar_set(&scalar, value);
    mpz_clear(value);
    if (ok) ecc_point_mul_g(&point, &scalar);
    return ok != 0;
  }
  ecc_scalar scalar;
  ecc_point point;
};

void write_number(const mpz_t value, uint8_t* into) { nettle_mpz_get_str_256(kCoordinate, into, value); }

}  // namespace

extern "C" {

Status WINAPI NCryptOpenStorageProvider(Handle* provider, const wchar_t* name, DWORD) {
  if (!provider) return NTE_INVALID_PARAMETER;
  if (name && wcscmp(name, kPlatformProvider) == 0) return NTE_DEVICE_NOT_FOUND;
  if (name && wcscmp(name, kSoftwareProvider) != 0) return NTE_PROVIDER_DLL_FAIL;
  *provider = hand_out(new Tagged{Kind::Provider, {}, {}});
  return ERROR_SUCCESS;
}

Status WINAPI NCryptCreatePersistedKey(Handle provider, Handle* key, const wchar_t* algorithm, const wchar_t* name,
                                       DWORD, DWORD flags) {
  if (!tagged(provider, Kind::Provider)) return NTE_INVALID_HANDLE;
  if (!key || !algorithm) return NTE_INVALID_PARAMETER;
  if (wcscmp(algorithm, L"ECDSA_P256") != 0) return NTE_NOT_SUPPORTED;
  if (name && !acceptable_name(name)) return NTE_INVALID_PARAMETER;
  if (name && !(flags & kOverwriteKeyFlag) && key_exists(name)) return NTE_EXISTS;
  *key = hand_out(new Tagged{Kind::Key, {}, Key{name ? name : L"", std::nullopt}});
  return ERROR_SUCCESS;
}

Status WINAPI NCryptFinalizeKey(Handle handle, DWORD) {
  Tagged* object = tagged(handle, Kind::Key);
  if (!object) return NTE_INVALID_HANDLE;
  if (object->key.scalar) return NTE_BAD_KEY_STATE;
  Pair pair;
  ecdsa_generate_keypair(&pair.point, &pair.scalar, nullptr, random_bytes);
  mpz_t value;
  mpz_init(value);
  ecc_scalar_get(&pair.scalar, value);
  std::array<uint8_t, kCoordinate> scalar{};
  write_number(value, scalar.data());
  mpz_clear(value);
  if (!object->key.name.empty()) {
    const auto path = key_file(object->key.name);
    if (!path) return NTE_FAIL;
    std::ofstream file(path->c_str(), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(scalar.data()), scalar.size());
    if (!file.flush()) return NTE_FAIL;
  }
  object->key.scalar = scalar;
  return ERROR_SUCCESS;
}

Status WINAPI NCryptOpenKey(Handle provider, Handle* key, const wchar_t* name, DWORD, DWORD) {
  if (!tagged(provider, Kind::Provider)) return NTE_INVALID_HANDLE;
  if (!key || !name) return NTE_INVALID_PARAMETER;
  if (!acceptable_name(name)) return NTE_BAD_KEYSET;
  const auto path = key_file(name);
  if (!path) return NTE_BAD_KEYSET;
  std::ifstream file(path->c_str(), std::ios::binary);
  std::array<uint8_t, kCoordinate> scalar{};
  if (!file.read(reinterpret_cast<char*>(scalar.data()), scalar.size())) return NTE_BAD_KEYSET;
  *key = hand_out(new Tagged{Kind::Key, {}, Key{name, scalar}});
  return ERROR_SUCCESS;
}

Status WINAPI NCryptExportKey(Handle handle, Handle, const wchar_t* type, void*, BYTE* output, DWORD size,
                              DWORD* written, DWORD) {
  Tagged* object = tagged(handle, Kind::Key);
  if (!object) return NTE_INVALID_HANDLE;
  if (!written || !type) return NTE_INVALID_PARAMETER;
  if (!object->key.scalar) return NTE_BAD_KEY_STATE;
  if (wcscmp(type, BCRYPT_ECCPUBLIC_BLOB) != 0) return NTE_NOT_SUPPORTED;  // private blobs stay inside
  constexpr DWORD kBlob = sizeof(BCRYPT_ECCKEY_BLOB) + 2 * kCoordinate;
  *written = kBlob;
  if (!output) return ERROR_SUCCESS;
  if (size < kBlob) return NTE_BUFFER_TOO_SMALL;
  Pair pair;
  if (!pair.load(*object->key.scalar)) return NTE_BAD_KEY;
  const BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, kCoordinate};
  std::memcpy(output, &header, sizeof(header));
  mpz_t x, y;
  mpz_init(x);
  mpz_init(y);
  ecc_point_get(&pair.point, x, y);
  write_number(x, output + sizeof(header));
  write_number(y, output + sizeof(header) + kCoordinate);
  mpz_clear(x);
  mpz_clear(y);
  return ERROR_SUCCESS;
}

Status WINAPI NCryptSignHash(Handle handle, void* padding, BYTE* hash, DWORD hash_size, BYTE* output, DWORD size,
                             DWORD* written, DWORD) {
  Tagged* object = tagged(handle, Kind::Key);
  if (!object) return NTE_INVALID_HANDLE;
  if (padding || !hash || hash_size == 0 || hash_size > 64 || !written) return NTE_INVALID_PARAMETER;
  if (!object->key.scalar) return NTE_BAD_KEY_STATE;
  *written = 2 * kCoordinate;
  if (!output) return ERROR_SUCCESS;
  if (size < 2 * kCoordinate) return NTE_BUFFER_TOO_SMALL;
  Pair pair;
  if (!pair.load(*object->key.scalar)) return NTE_BAD_KEY;
  dsa_signature signature;
  dsa_signature_init(&signature);
  ecdsa_sign(&pair.scalar, nullptr, random_bytes, hash_size, hash, &signature);
  write_number(signature.r, output);
  write_number(signature.s, output + kCoordinate);
  dsa_signature_clear(&signature);
  return ERROR_SUCCESS;
}

// Deleting a key also frees its handle.
Status WINAPI NCryptDeleteKey(Handle handle, DWORD) {
  Tagged* object = tagged(handle, Kind::Key);
  if (!object) return NTE_INVALID_HANDLE;
  if (!object->key.name.empty()) {
    const auto path = key_file(object->key.name);
    if (!path || !DeleteFileW(path->c_str())) return NTE_BAD_KEYSET;
  }
  forget(object);
  return ERROR_SUCCESS;
}

Status WINAPI NCryptFreeObject(Handle handle) {
  auto* object = live_object<Tagged>(handle);
  if (!object) return NTE_INVALID_HANDLE;
  forget(object);
  return ERROR_SUCCESS;
}

Status WINAPI NCryptGetProperty(Handle handle, const wchar_t*, BYTE*, DWORD, DWORD*, DWORD) {
  return live_object<Tagged>(handle) ? NTE_NOT_SUPPORTED : NTE_INVALID_HANDLE;
}

// A signing key decrypts nothing.
Status WINAPI NCryptDecrypt(Handle handle, BYTE*, DWORD, void*, BYTE*, DWORD, DWORD*, DWORD) {
  return live_object<Tagged>(handle) ? NTE_NOT_SUPPORTED : NTE_INVALID_HANDLE;
}

}  // extern "C"
