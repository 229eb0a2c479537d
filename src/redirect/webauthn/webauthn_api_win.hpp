#pragma once

#include <windows.h>

#include <webauthn.h>

#include <cstddef>

#include "common/base/error.hpp"
#include "common/win/library.hpp"

// The Windows WebAuthn API as far as the viewer uses it. MinGW's header describes the structures up to API
// version 3; later versions append fields, so the option and assertion structures are restated here whole, in
// their latest layout, and Windows reads only as far as the version in their first field says.
namespace tavrel::webauthn::api {

struct MakeCredentialOptions {
  DWORD dwVersion;
  DWORD dwTimeoutMilliseconds;
  WEBAUTHN_CREDENTIALS CredentialList;
  WEBAUTHN_EXTENSIONS Extensions;
  DWORD dwAuthenticatorAttachment;
  BOOL bRequireResidentKey;
  DWORD dwUserVerificationRequirement;
  DWORD dwAttestationConveyancePreference;
  DWORD dwFlags;
  GUID* pCancellationId;
  WEBAUTHN_CREDENTIAL_LIST* pExcludeCredentialList;
  DWORD dwEnterpriseAttestation;
  DWORD dwLargeBlobSupport;
  BOOL bPreferResidentKey;
  BOOL bBrowserInPrivateMode;  // version 5
  BOOL bEnablePrf;             // version 6
  void* pLinkedDevice;         // version 7
  DWORD cbJsonExt;
  BYTE* pbJsonExt;
  void* pPrfGlobalEval;  // version 8
  DWORD cCredentialHints;
  const wchar_t** ppwszCredentialHints;
  BOOL bThirdPartyPayment;
  const wchar_t* pwszRemoteWebOrigin;  // version 9
  DWORD cbPublicKeyCredentialCreationOptionsJson;
  BYTE* pbPublicKeyCredentialCreationOptionsJson;
  DWORD cbAuthenticatorId;
  BYTE* pbAuthenticatorId;
};

struct GetAssertionOptions {
  DWORD dwVersion;
  DWORD dwTimeoutMilliseconds;
  WEBAUTHN_CREDENTIALS CredentialList;
  WEBAUTHN_EXTENSIONS Extensions;
  DWORD dwAuthenticatorAttachment;
  DWORD dwUserVerificationRequirement;
  DWORD dwFlags;
  const wchar_t* pwszU2fAppId;
  BOOL* pbU2fAppId;
  GUID* pCancellationId;
  WEBAUTHN_CREDENTIAL_LIST* pAllowCredentialList;
  DWORD dwCredLargeBlobOperation;
  DWORD cbCredLargeBlob;
  BYTE* pbCredLargeBlob;
  void* pHmacSecretSaltValues;  // version 6
  BOOL bBrowserInPrivateMode;
  void* pLinkedDevice;  // version 7
  BOOL bAutoFill;
  DWORD cbJsonExt;
  BYTE* pbJsonExt;
  DWORD cCredentialHints;  // version 8
  const wchar_t** ppwszCredentialHints;
  const wchar_t* pwszRemoteWebOrigin;  // version 9
  DWORD cbPublicKeyCredentialRequestOptionsJson;
  BYTE* pbPublicKeyCredentialRequestOptionsJson;
  DWORD cbAuthenticatorId;
  BYTE* pbAuthenticatorId;
};

struct Assertion {
  DWORD dwVersion;
  DWORD cbAuthenticatorData;
  BYTE* pbAuthenticatorData;
  DWORD cbSignature;
  BYTE* pbSignature;
  WEBAUTHN_CREDENTIAL Credential;
  DWORD cbUserId;
  BYTE* pbUserId;
  WEBAUTHN_EXTENSIONS Extensions;  // version 2
  DWORD cbCredLargeBlob;
  BYTE* pbCredLargeBlob;
  DWORD dwCredLargeBlobStatus;
  void* pHmacSecret;      // version 3
  DWORD dwUsedTransport;  // version 4
};

#if defined(_WIN64)
static_assert(offsetof(MakeCredentialOptions, pCancellationId) == 64);
static_assert(offsetof(MakeCredentialOptions, pExcludeCredentialList) == 72);
static_assert(offsetof(MakeCredentialOptions, bPreferResidentKey) == 88);
static_assert(offsetof(MakeCredentialOptions, pwszRemoteWebOrigin) == 160);
static_assert(sizeof(MakeCredentialOptions) == 200);
static_assert(offsetof(GetAssertionOptions, pCancellationId) == 72);
static_assert(offsetof(GetAssertionOptions, pAllowCredentialList) == 80);
static_assert(offsetof(GetAssertionOptions, pwszRemoteWebOrigin) == 160);
static_assert(sizeof(GetAssertionOptions) == 200);
static_assert(offsetof(Assertion, dwUsedTransport) == 120);
static_assert(offsetof(WEBAUTHN_CREDENTIAL_ATTESTATION, dwUsedTransport) == 112);
#endif

// The entry points, found in the system folder's webauthn.dll when a call is made, so that the viewer starts on a
// system that has none.
struct Functions {
  win::Library library;
  DWORD(WINAPI* api_version)();
  HRESULT(WINAPI* make_credential)(HWND, const WEBAUTHN_RP_ENTITY_INFORMATION*, const WEBAUTHN_USER_ENTITY_INFORMATION*,
                                   const WEBAUTHN_COSE_CREDENTIAL_PARAMETERS*, const WEBAUTHN_CLIENT_DATA*,
                                   const MakeCredentialOptions*, WEBAUTHN_CREDENTIAL_ATTESTATION**);
  HRESULT(WINAPI* get_assertion)(HWND, const wchar_t*, const WEBAUTHN_CLIENT_DATA*, const GetAssertionOptions*,
                                 Assertion**);
  void(WINAPI* free_attestation)(WEBAUTHN_CREDENTIAL_ATTESTATION*);
  void(WINAPI* free_assertion)(Assertion*);
  HRESULT(WINAPI* cancellation_id)(GUID*);
  HRESULT(WINAPI* cancel_operation)(const GUID*);
  const wchar_t*(WINAPI* error_name)(HRESULT);
};

Result<const Functions*> functions();

}  // namespace tavrel::webauthn::api
