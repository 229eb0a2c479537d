// The Windows WebAuthn API for a Wine prefix, which has none: one working ES256 authenticator that asks nobody.
//
// It makes P-256 credentials with nettle, keeps them for the life of the process, and answers registrations with
// a "packed" self attestation and sign-ins with signatures over the authenticator data and the client data's hash,
// as a security key does. The environment sets it up for a test:
//   TAVREL_WEBAUTHN_API    the API version it reports (default 4); option structures newer than it reads are refused
//   TAVREL_WEBAUTHN_BLOCK  "1": every call waits until it is cancelled, or its time runs out
//   TAVREL_WEBAUTHN_LOG    a file that gets one line for each call that reached it
// What Windows refuses is refused with its codes: an excluded credential, no credential for a sign-in, an option
// structure of an unknown version, a missing parameter.
#include <windows.h>

#include <nettle/bignum.h>
#include <nettle/ecc-curve.h>
#include <nettle/ecc.h>
#include <nettle/ecdsa.h>
#include <nettle/sha2.h>
#include <webauthn.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

extern "C" BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);  // RtlGenRandom

namespace {

using Bytes = std::vector<uint8_t>;

constexpr HRESULT kCancelled = HRESULT_FROM_WIN32(ERROR_CANCELLED);
constexpr HRESULT kTimedOut = HRESULT_FROM_WIN32(ERROR_TIMEOUT);
constexpr HRESULT kExcluded = static_cast<HRESULT>(0x8009000F);      // NTE_EXISTS
constexpr HRESULT kNoCredential = static_cast<HRESULT>(0x80090011);  // NTE_NOT_FOUND
constexpr uint8_t kAaguid[16] = {0x74, 0x61, 0x76, 0x72, 0x65, 0x6c, 0x2d, 0x73,
                                 0x74, 0x61, 0x6e, 0x64, 0x2d, 0x69, 0x6e, 0x31};

// The assertion as API version 4 returns it: version 2's fields, then the HMAC secret and the transport.
struct AssertionV4 {
  WEBAUTHN_ASSERTION v2;
  void* pHmacSecret;
  DWORD dwUsedTransport;
};
static_assert(offsetof(AssertionV4, dwUsedTransport) == 120);

// The options' fields that are read here lie where every version since 4 has them; the remote web origin is
// appended by version 9, at the same place in both structures.
constexpr size_t kRemoteWebOriginAt = 160;

DWORD api_version() {
  char text[16] = {};
  if (GetEnvironmentVariableA("TAVREL_WEBAUTHN_API", text, sizeof text) == 0) return 4;
  return static_cast<DWORD>(std::strtoul(text, nullptr, 10));
}

// The newest option structures that each API version reads, make-credential then get-assertion.
std::pair<DWORD, DWORD> newest_options() {
  constexpr std::pair<DWORD, DWORD> kByApi[] = {{3, 4}, {3, 4}, {3, 4}, {4, 5}, {5, 6}, {5, 6}, {6, 6}, {7, 7}, {8, 8}};
  const DWORD api = api_version();
  return api < std::size(kByApi) ? kByApi[api] : std::pair<DWORD, DWORD>{9, 9};
}

bool blocking() {
  char text[4] = {};
  return GetEnvironmentVariableA("TAVREL_WEBAUTHN_BLOCK", text, sizeof text) > 0 && text[0] == '1';
}

std::string narrow(const wchar_t* text) {
  if (!text) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

void log_call(const std::string& line) {
  char path[MAX_PATH] = {};
  if (GetEnvironmentVariableA("TAVREL_WEBAUTHN_LOG", path, sizeof path) == 0) return;
  std::ofstream(path, std::ios::app) << line << "\n";
}

void random_bytes(void*, size_t length, uint8_t* into) { SystemFunction036(into, static_cast<ULONG>(length)); }

// CBOR, only the forms written here.
void cbor_head(Bytes& out, uint8_t major, uint64_t argument) {
  const auto type = static_cast<uint8_t>(major << 5);
  if (argument < 24) {
    out.push_back(static_cast<uint8_t>(type | argument));
  } else if (argument <= 0xFF) {
    out.insert(out.end(), {static_cast<uint8_t>(type | 24), static_cast<uint8_t>(argument)});
  } else {
    out.insert(out.end(),
               {static_cast<uint8_t>(type | 25), static_cast<uint8_t>(argument >> 8), static_cast<uint8_t>(argument)});
  }
}
void cbor_int(Bytes& out, int64_t value) {
  value >= 0 ? cbor_head(out, 0, static_cast<uint64_t>(value)) : cbor_head(out, 1, static_cast<uint64_t>(-1 - value));
}
void cbor_bytes(Bytes& out, const Bytes& bytes) {
  cbor_head(out, 2, bytes.size());
  out.insert(out.end(), bytes.begin(), bytes.end());
}
void cbor_text(Bytes& out, const std::string& text) {
  cbor_head(out, 3, text.size());
  out.insert(out.end(), text.begin(), text.end());
}

std::array<uint8_t, 32> sha256(const Bytes& data) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, data.size(), data.data());
  std::array<uint8_t, 32> digest;
  sha256_digest(&context, digest.size(), digest.data());
  return digest;
}

// A DER INTEGER of a 32-byte big-endian number.
void der_integer(Bytes& out, const mpz_t value) {
  uint8_t number[32];
  nettle_mpz_get_str_256(sizeof number, number, value);
  size_t first = 0;
  while (first < 31 && number[first] == 0) ++first;
  const bool pad = number[first] & 0x80;
  out.push_back(0x02);
  out.push_back(static_cast<uint8_t>(32 - first + pad));
  if (pad) out.push_back(0);
  out.insert(out.end(), number + first, number + 32);
}

struct Credential {
  Bytes id;
  std::string rp_id;
  Bytes user_id;
  std::array<uint8_t, 32> scalar;
  uint32_t counter = 0;
};

class Key {
 public:
  explicit Key(const std::array<uint8_t, 32>* scalar) {
    ecc_scalar_init(&scalar_, nettle_get_secp_256r1());
    ecc_point_init(&point_, nettle_get_secp_256r1());
    if (scalar) {
      mpz_t value;
      mpz_init(value);
      nettle_mpz_set_str_256_u(value, scalar->size(), scalar->data());
      ecc_scalar_set(&scalar_, value);
      mpz_clear(value);
      ecc_point_mul_g(&point_, &scalar_);
    } else {
      ecdsa_generate_keypair(&point_, &scalar_, nullptr, random_bytes);
    }
  }
  ~Key() {
    ecc_scalar_clear(&scalar_);
    ecc_point_clear(&point_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

  std::array<uint8_t, 32> scalar() const {
    mpz_t value;
    mpz_init(value);
    ecc_scalar_get(&scalar_, value);
    std::array<uint8_t, 32> out;
    nettle_mpz_get_str_256(out.size(), out.data(), value);
    mpz_clear(value);
    return out;
  }

  // The COSE form: EC2, ES256, P-256, x, y.
  Bytes cose() const {
    mpz_t x, y;
    mpz_init(x);
    mpz_init(y);
    ecc_point_get(&point_, x, y);
    Bytes xs(32), ys(32);
    nettle_mpz_get_str_256(32, xs.data(), x);
    nettle_mpz_get_str_256(32, ys.data(), y);
    mpz_clear(x);
    mpz_clear(y);
    Bytes out;
    cbor_head(out, 5, 5);
    cbor_int(out, 1), cbor_int(out, 2);
    cbor_int(out, 3), cbor_int(out, -7);
    cbor_int(out, -1), cbor_int(out, 1);
    cbor_int(out, -2), cbor_bytes(out, xs);
    cbor_int(out, -3), cbor_bytes(out, ys);
    return out;
  }

  // ECDSA over SHA-256 of the message, DER-encoded as WebAuthn carries it.
  Bytes sign(const Bytes& message) const {
    const auto digest = sha256(message);
    dsa_signature signature;
    dsa_signature_init(&signature);
    ecdsa_sign(&scalar_, nullptr, random_bytes, digest.size(), digest.data(), &signature);
    Bytes body;
    der_integer(body, signature.r);
    der_integer(body, signature.s);
    dsa_signature_clear(&signature);
    Bytes out{0x30, static_cast<uint8_t>(body.size())};
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }

 private:
  ecc_scalar scalar_;
  ecc_point point_;
};

std::mutex lock;
std::vector<Credential> credentials;          // under `lock`
std::map<std::string, HANDLE> cancel_events;  // by cancellation id, under `lock`

std::string guid_key(const GUID& id) { return std::string(reinterpret_cast<const char*>(&id), sizeof id); }

// Waits as a person at the prompt would while blocking is asked for, before the key is looked at: until the call
// is cancelled, or its time runs out. Zero when the person "agreed".
HRESULT wait_for_person(const GUID* cancellation, DWORD timeout_ms) {
  if (!blocking()) return S_OK;
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (cancellation) {
    const std::scoped_lock guard(lock);
    cancel_events[guid_key(*cancellation)] = event;
  }
  const DWORD waited = WaitForSingleObject(event, timeout_ms ? timeout_ms : INFINITE);
  if (cancellation) {
    const std::scoped_lock guard(lock);
    cancel_events.erase(guid_key(*cancellation));
  }
  CloseHandle(event);
  return waited == WAIT_OBJECT_0 ? kCancelled : kTimedOut;
}

Bytes authenticator_data(const std::string& rp_id, uint8_t flags, uint32_t counter, const Bytes& attested) {
  const auto hash = sha256(Bytes(rp_id.begin(), rp_id.end()));
  Bytes out(hash.begin(), hash.end());
  out.push_back(flags);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(counter >> shift));
  out.insert(out.end(), attested.begin(), attested.end());
  return out;
}

BYTE* copy_out(const Bytes& bytes) {
  auto* out = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, bytes.empty() ? 1 : bytes.size()));
  if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  return out;
}

void heap_free(void* pointer) {
  if (pointer) HeapFree(GetProcessHeap(), 0, pointer);
}

bool is_listed(const WEBAUTHN_CREDENTIAL_LIST* list, const Bytes& id) {
  if (!list) return false;
  for (DWORD i = 0; i < list->cCredentials; ++i) {
    const WEBAUTHN_CREDENTIAL_EX* entry = list->ppCredentials[i];
    if (entry->cbId == id.size() && std::memcmp(entry->pbId, id.data(), id.size()) == 0) return true;
  }
  return false;
}

const wchar_t* remote_origin(const void* options, DWORD version) {
  if (version < 9) return nullptr;
  const wchar_t* origin;
  std::memcpy(&origin, static_cast<const uint8_t*>(options) + kRemoteWebOriginAt, sizeof origin);
  return origin;
}

bool offers_es256(const WEBAUTHN_COSE_CREDENTIAL_PARAMETERS* parameters) {
  for (DWORD i = 0; i < parameters->cCredentialParameters; ++i) {
    if (parameters->pCredentialParameters[i].lAlg == -7) return true;
  }
  return false;
}

}  // namespace

extern "C" {

DWORD WINAPI WebAuthNGetApiVersionNumber() { return api_version(); }

HRESULT WINAPI WebAuthNIsUserVerifyingPlatformAuthenticatorAvailable(BOOL* available) {
  if (!available) return E_INVALIDARG;
  *available = FALSE;
  return S_OK;
}

HRESULT WINAPI WebAuthNGetCancellationId(GUID* id) {
  if (!id) return E_INVALIDARG;
  SystemFunction036(id, sizeof *id);
  return S_OK;
}

HRESULT WINAPI WebAuthNCancelCurrentOperation(const GUID* id) {
  if (!id) return E_INVALIDARG;
  log_call("cancel");
  const std::scoped_lock guard(lock);
  const auto found = cancel_events.find(guid_key(*id));
  if (found == cancel_events.end()) return kNoCredential;
  SetEvent(found->second);
  return S_OK;
}

const wchar_t* WINAPI WebAuthNGetErrorName(HRESULT result) {
  switch (result) {
    case kCancelled:
      return L"AbortError";
    case kExcluded:
      return L"InvalidStateError";
    case kNoCredential:
    case kTimedOut:
      return L"NotAllowedError";
    case E_INVALIDARG:
      return L"TypeError";
    default:
      return L"UnknownError";
  }
}

HRESULT WINAPI WebAuthNAuthenticatorMakeCredential(HWND, const WEBAUTHN_RP_ENTITY_INFORMATION* rp,
                                                   const WEBAUTHN_USER_ENTITY_INFORMATION* user,
                                                   const WEBAUTHN_COSE_CREDENTIAL_PARAMETERS* parameters,
                                                   const WEBAUTHN_CLIENT_DATA* client,
                                                   const WEBAUTHN_AUTHENTICATOR_MAKE_CREDENTIAL_OPTIONS* options,
                                                   WEBAUTHN_CREDENTIAL_ATTESTATION** result) {
  if (!rp || !rp->pwszId || !user || !parameters || !client || !options || !result) return E_INVALIDARG;
  if (options->dwVersion < 1 || options->dwVersion > newest_options().first) return E_INVALIDARG;
  const std::string rp_id = narrow(rp->pwszId);
  log_call("make_credential rp=" + rp_id + " user=" + narrow(user->pwszName) + " options=" +
           std::to_string(options->dwVersion) + " origin=" + narrow(remote_origin(options, options->dwVersion)));
  if (!offers_es256(parameters)) return static_cast<HRESULT>(0x80090029);  // NTE_NOT_SUPPORTED
  if (const HRESULT waited = wait_for_person(options->pCancellationId, options->dwTimeoutMilliseconds)) return waited;
  {
    const std::scoped_lock guard(lock);
    for (const Credential& held : credentials) {
      if (held.rp_id == rp_id && is_listed(options->pExcludeCredentialList, held.id)) return kExcluded;
    }
  }

  const Key key(nullptr);
  Credential credential{Bytes(16), rp_id, Bytes(user->pbId, user->pbId + user->cbId), key.scalar(), 0};
  random_bytes(nullptr, credential.id.size(), credential.id.data());
  Bytes attested(kAaguid, kAaguid + sizeof kAaguid);
  attested.push_back(0);
  attested.push_back(static_cast<uint8_t>(credential.id.size()));
  attested.insert(attested.end(), credential.id.begin(), credential.id.end());
  const Bytes cose = key.cose();
  attested.insert(attested.end(), cose.begin(), cose.end());
  const Bytes auth = authenticator_data(rp_id, 0x45, 0, attested);  // present, verified, attested

  const Bytes client_data(client->pbClientDataJSON, client->pbClientDataJSON + client->cbClientDataJSON);
  Bytes signed_part = auth;
  const auto client_hash = sha256(client_data);
  signed_part.insert(signed_part.end(), client_hash.begin(), client_hash.end());
  Bytes object;
  cbor_head(object, 5, 3);
  cbor_text(object, "fmt"), cbor_text(object, "packed");
  cbor_text(object, "attStmt");
  cbor_head(object, 5, 2);
  cbor_text(object, "alg"), cbor_int(object, -7);
  cbor_text(object, "sig"), cbor_bytes(object, key.sign(signed_part));
  cbor_text(object, "authData"), cbor_bytes(object, auth);
  {
    const std::scoped_lock guard(lock);
    credentials.push_back(credential);
  }

  auto* out = static_cast<WEBAUTHN_CREDENTIAL_ATTESTATION*>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(WEBAUTHN_CREDENTIAL_ATTESTATION)));
  out->dwVersion = api_version() >= 4 ? 4 : 3;
  out->pwszFormatType = L"packed";
  out->cbAuthenticatorData = static_cast<DWORD>(auth.size());
  out->pbAuthenticatorData = copy_out(auth);
  out->cbAttestationObject = static_cast<DWORD>(object.size());
  out->pbAttestationObject = copy_out(object);
  out->cbCredentialId = static_cast<DWORD>(credential.id.size());
  out->pbCredentialId = copy_out(credential.id);
  out->dwUsedTransport = WEBAUTHN_CTAP_TRANSPORT_USB;
  out->bResidentKey = TRUE;
  *result = out;
  return S_OK;
}

HRESULT WINAPI WebAuthNAuthenticatorGetAssertion(HWND, const wchar_t* rp_id_text, const WEBAUTHN_CLIENT_DATA* client,
                                                 const WEBAUTHN_AUTHENTICATOR_GET_ASSERTION_OPTIONS* options,
                                                 WEBAUTHN_ASSERTION** result) {
  if (!rp_id_text || !client || !options || !result) return E_INVALIDARG;
  if (options->dwVersion < 1 || options->dwVersion > newest_options().second) return E_INVALIDARG;
  const std::string rp_id = narrow(rp_id_text);
  log_call("get_assertion rp=" + rp_id + " options=" + std::to_string(options->dwVersion) +
           " origin=" + narrow(remote_origin(options, options->dwVersion)));
  if (const HRESULT waited = wait_for_person(options->pCancellationId, options->dwTimeoutMilliseconds)) return waited;
  std::optional<Credential> chosen;
  {
    const std::scoped_lock guard(lock);
    for (auto held = credentials.rbegin(); held != credentials.rend(); ++held) {
      if (held->rp_id != rp_id) continue;
      if (options->pAllowCredentialList && !is_listed(options->pAllowCredentialList, held->id)) continue;
      chosen = *held;
      held->counter += 1;
      break;
    }
  }
  if (!chosen) return kNoCredential;

  const Key key(&chosen->scalar);
  const Bytes auth = authenticator_data(rp_id, 0x05, chosen->counter + 1, {});
  Bytes signed_part = auth;
  const auto client_hash = sha256(Bytes(client->pbClientDataJSON, client->pbClientDataJSON + client->cbClientDataJSON));
  signed_part.insert(signed_part.end(), client_hash.begin(), client_hash.end());
  const Bytes signature = key.sign(signed_part);

  auto* out = static_cast<AssertionV4*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(AssertionV4)));
  out->v2.dwVersion = api_version() >= 4 ? 4 : 2;
  out->v2.cbAuthenticatorData = static_cast<DWORD>(auth.size());
  out->v2.pbAuthenticatorData = copy_out(auth);
  out->v2.cbSignature = static_cast<DWORD>(signature.size());
  out->v2.pbSignature = copy_out(signature);
  out->v2.Credential = {1, static_cast<DWORD>(chosen->id.size()), copy_out(chosen->id), L"public-key"};
  out->v2.cbUserId = static_cast<DWORD>(chosen->user_id.size());
  out->v2.pbUserId = copy_out(chosen->user_id);
  out->dwUsedTransport = WEBAUTHN_CTAP_TRANSPORT_USB;
  *result = &out->v2;
  return S_OK;
}

void WINAPI WebAuthNFreeCredentialAttestation(WEBAUTHN_CREDENTIAL_ATTESTATION* attestation) {
  if (!attestation) return;
  heap_free(attestation->pbAuthenticatorData);
  heap_free(attestation->pbAttestationObject);
  heap_free(attestation->pbCredentialId);
  heap_free(attestation);
}

void WINAPI WebAuthNFreeAssertion(WEBAUTHN_ASSERTION* assertion) {
  if (!assertion) return;
  heap_free(assertion->pbAuthenticatorData);
  heap_free(assertion->pbSignature);
  heap_free(assertion->Credential.pbId);
  heap_free(assertion->pbUserId);
  heap_free(assertion);
}

}  // extern "C"
