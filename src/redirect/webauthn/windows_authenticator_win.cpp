#include "redirect/webauthn/windows_authenticator_win.hpp"

#include "common/base/overloaded.hpp"
#include "common/base/scope.hpp"
#include "common/base/wide_win.hpp"
#include "redirect/webauthn/security_key_lane.hpp"
#include "redirect/webauthn/webauthn_api_win.hpp"
#include "redirect/webauthn/windows_call.hpp"

namespace tavrel::webauthn {

namespace api {

Result<const Functions*> functions() {
  static const Result<Functions> loaded = []() -> Result<Functions> {
    auto library = TRY(win::Library::load_system(L"webauthn.dll"), "loading webauthn.dll");
    Functions found{std::move(library)};
    auto find = [&](auto& slot, const char* name) {
      slot = found.library.find<std::remove_pointer_t<std::remove_reference_t<decltype(slot)>>>(name);
      return slot != nullptr;
    };
    const bool complete = find(found.api_version, "WebAuthNGetApiVersionNumber") &&
                          find(found.make_credential, "WebAuthNAuthenticatorMakeCredential") &&
                          find(found.get_assertion, "WebAuthNAuthenticatorGetAssertion") &&
                          find(found.free_attestation, "WebAuthNFreeCredentialAttestation") &&
                          find(found.free_assertion, "WebAuthNFreeAssertion") &&
                          find(found.cancellation_id, "WebAuthNGetCancellationId") &&
                          find(found.cancel_operation, "WebAuthNCancelCurrentOperation") &&
                          find(found.error_name, "WebAuthNGetErrorName");
    if (!complete) return fail("webauthn.dll lacks an entry point the viewer calls");
    return found;
  }();
  if (!loaded) return fail(loaded.error());
  return &*loaded;
}

}  // namespace api

namespace {

constexpr wchar_t kPublicKey[] = L"public-key";

// What every call of one request shares, fixed before the call thread starts.
struct CallParameters {
  const api::Functions& windows;
  uint32_t api_version;
  OptionVersions versions;
  HWND parent;
  std::optional<GUID> cancellation;
};

// Credential ids as Windows takes them; the list points into this object, which must stay where it is.
class CredentialList {
 public:
  explicit CredentialList(const std::vector<Bytes>& ids) {
    for (const Bytes& id : ids) {
      credentials_.push_back({1, static_cast<DWORD>(id.size()), const_cast<BYTE*>(id.data()), kPublicKey, 0});
    }
    for (auto& credential : credentials_) pointers_.push_back(&credential);
    list_ = {static_cast<DWORD>(pointers_.size()), pointers_.data()};
  }
  CredentialList(const CredentialList&) = delete;
  CredentialList& operator=(const CredentialList&) = delete;

  WEBAUTHN_CREDENTIAL_LIST* get() { return credentials_.empty() ? nullptr : &list_; }

 private:
  std::vector<WEBAUTHN_CREDENTIAL_EX> credentials_;
  std::vector<WEBAUTHN_CREDENTIAL_EX*> pointers_;
  WEBAUTHN_CREDENTIAL_LIST list_{};
};

Bytes copy_of(const BYTE* data, DWORD size) { return data ? Bytes(data, data + size) : Bytes{}; }

DomError windows_refusal(const CallParameters& call, HRESULT result) {
  const wchar_t* name = call.windows.error_name(result);
  std::u16string units = name ? std::u16string(reinterpret_cast<const char16_t*>(name)) : u"";
  return refusal_from_hresult(result, is_utf16(units) ? to_utf8(units) : "");
}

WEBAUTHN_CLIENT_DATA client_data_of(const std::string& json) {
  return {WEBAUTHN_CLIENT_DATA_CURRENT_VERSION, static_cast<DWORD>(json.size()),
          reinterpret_cast<BYTE*>(const_cast<char*>(json.data())), WEBAUTHN_HASH_ALGORITHM_SHA_256};
}

DWORD verification_of(Requirement requirement) { return static_cast<DWORD>(requirement) + 1; }

Checked<std::string> make_credential(const CallParameters& call, const CreateRequest& request) {
  const std::string client_data = client_data_json(request);
  const WEBAUTHN_CLIENT_DATA client = client_data_of(client_data);
  const std::wstring rp_id = widen(request.rp_id), rp_name = widen(request.rp_name);
  const std::wstring user_name = widen(request.user_name), display_name = widen(request.user_display_name);
  const std::wstring origin = widen(request.origin);
  const WEBAUTHN_RP_ENTITY_INFORMATION rp{1, rp_id.c_str(), rp_name.c_str(), nullptr};
  const WEBAUTHN_USER_ENTITY_INFORMATION user{1,
                                              static_cast<DWORD>(request.user_id.size()),
                                              const_cast<BYTE*>(request.user_id.data()),
                                              user_name.c_str(),
                                              nullptr,
                                              display_name.c_str()};
  std::vector<WEBAUTHN_COSE_CREDENTIAL_PARAMETER> algorithms;
  for (int64_t algorithm : request.algorithms) {
    if (algorithm < INT32_MIN || algorithm > INT32_MAX) continue;
    algorithms.push_back({1, kPublicKey, static_cast<LONG>(algorithm)});
  }
  const WEBAUTHN_COSE_CREDENTIAL_PARAMETERS parameters{static_cast<DWORD>(algorithms.size()), algorithms.data()};
  CredentialList exclude(request.exclude_credentials);
  std::optional<GUID> cancellation = call.cancellation;

  api::MakeCredentialOptions options{};
  options.dwVersion = call.versions.make_credential;
  options.dwTimeoutMilliseconds = request.timeout_ms;
  options.dwAuthenticatorAttachment = static_cast<DWORD>(request.attachment);
  options.bRequireResidentKey = request.resident_key == Requirement::Required;
  options.dwUserVerificationRequirement = verification_of(request.user_verification);
  options.dwAttestationConveyancePreference = request.attestation ? 3 : 1;
  options.pCancellationId = cancellation ? &*cancellation : nullptr;
  options.pExcludeCredentialList = exclude.get();
  options.bPreferResidentKey = request.resident_key == Requirement::Preferred;
  options.pwszRemoteWebOrigin = call.api_version >= 9 ? origin.c_str() : nullptr;

  WEBAUTHN_CREDENTIAL_ATTESTATION* result = nullptr;
  const HRESULT status = call.windows.make_credential(call.parent, &rp, &user, &parameters, &client, &options, &result);
  if (FAILED(status)) return std::unexpected(windows_refusal(call, status));
  if (!result) return std::unexpected(not_allowed("Windows returned no credential"));
  const OnExit freed([&] { call.windows.free_attestation(result); });

  const Bytes object = copy_of(result->pbAttestationObject, result->cbAttestationObject);
  const TransportCode transport = result->dwVersion >= 3 ? transport_code(result->dwUsedTransport) : 0;
  const ResidentKey resident =
      result->dwVersion >= 4 ? (result->bResidentKey ? ResidentKey::Yes : ResidentKey::No) : ResidentKey::Unknown;
  return credential_json(request, object, bytes_of(client_data), transport, resident);
}

Checked<std::string> get_assertion(const CallParameters& call, const GetRequest& request) {
  const std::string client_data = client_data_json(request);
  const WEBAUTHN_CLIENT_DATA client = client_data_of(client_data);
  const std::wstring rp_id = widen(request.rp_id), origin = widen(request.origin);
  CredentialList allow(request.allow_credentials);
  std::optional<GUID> cancellation = call.cancellation;

  api::GetAssertionOptions options{};
  options.dwVersion = call.versions.get_assertion;
  options.dwTimeoutMilliseconds = request.timeout_ms;
  options.dwUserVerificationRequirement = verification_of(request.user_verification);
  options.pCancellationId = cancellation ? &*cancellation : nullptr;
  options.pAllowCredentialList = allow.get();
  options.pwszRemoteWebOrigin = call.api_version >= 9 ? origin.c_str() : nullptr;

  api::Assertion* result = nullptr;
  const HRESULT status = call.windows.get_assertion(call.parent, rp_id.c_str(), &client, &options, &result);
  if (FAILED(status)) return std::unexpected(windows_refusal(call, status));
  if (!result) return std::unexpected(not_allowed("Windows returned no assertion"));
  const OnExit freed([&] { call.windows.free_assertion(result); });

  const Bytes auth = copy_of(result->pbAuthenticatorData, result->cbAuthenticatorData);
  const Bytes signature = copy_of(result->pbSignature, result->cbSignature);
  const Bytes credential = copy_of(result->Credential.pbId, result->Credential.cbId);
  std::optional<Bytes> user;
  if (result->pbUserId && result->cbUserId > 0) user = copy_of(result->pbUserId, result->cbUserId);
  const TransportCode transport = result->dwVersion >= 4 ? transport_code(result->dwUsedTransport) : 0;
  return assertion_json(request, bytes_of(client_data), credential, auth, signature,
                        user ? std::optional<ByteView>(*user) : std::nullopt, transport);
}

}  // namespace

Checked<std::string> WindowsAuthenticator::perform(const ParsedRequest& request,
                                                   const std::function<bool()>& cancelled) {
  auto windows = api::functions();
  if (!windows) return std::unexpected(DomError{"NotSupportedError", "this computer has no Windows WebAuthn API"});
  const uint32_t api_version = (*windows)->api_version();
  const auto versions = option_versions(api_version);
  if (!versions) return std::unexpected(too_old(api_version));

  CallParameters call{**windows, api_version, *versions, GetForegroundWindow(), std::nullopt};
  if (GUID id; SUCCEEDED(call.windows.cancellation_id(&id))) call.cancellation = id;
  std::function<void()> cancel;
  if (call.cancellation) cancel = [&] { call.windows.cancel_operation(&*call.cancellation); };

  return run_cancellable(
      [&] {
        return std::visit(Overloaded{[&](const CreateRequest& create) { return make_credential(call, create); },
                                     [&](const GetRequest& get) { return get_assertion(call, get); }},
                          request);
      },
      cancelled, cancel);
}

std::string WindowsAuthenticator::hint() const {
  return "Windows asks for your security key, Windows Hello or phone; cancel there to refuse.";
}

std::shared_ptr<PlatformAuthenticator> this_computers_authenticator() {
  return std::make_shared<WindowsAuthenticator>();
}

}  // namespace tavrel::webauthn
