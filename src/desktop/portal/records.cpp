#include "desktop/portal/records.hpp"

namespace tavrel::portal {

// Fields marked defaulted may also end the array form early; optional ones must hold their place in it.

json::Record<TokenAnswer> TokenAnswer::json_record() {
  return {"struct TokenAnswer",
          {json::required("access_token", &TokenAnswer::access_token), json::required("tenant", &TokenAnswer::tenant),
           json::required("subject", &TokenAnswer::subject), json::optional("expires_in", &TokenAnswer::expires_in),
           json::required("expires_at_unix_ms", &TokenAnswer::expires_at_unix_ms),
           json::defaulted("sign_in_ends_in", &TokenAnswer::sign_in_ends_in),
           json::defaulted("refresh_token", &TokenAnswer::refresh_token),
           json::defaulted("keep_sign_in", &TokenAnswer::keep_sign_in)}};
}

json::Record<ErrorAnswer> ErrorAnswer::json_record() {
  return {"struct ErrorAnswer",
          {json::defaulted("error", &ErrorAnswer::error),
           json::optional("error_description", &ErrorAnswer::error_description),
           json::optional("description", &ErrorAnswer::description)}};
}

json::Record<InUse> InUse::json_record() {
  return {"struct InUse",
          {json::required("yours", &InUse::yours), json::defaulted("how", &InUse::how),
           json::defaulted("connecting", &InUse::connecting)}};
}

json::Record<Desktop> Desktop::json_record() {
  return {"struct Desktop",
          {json::required("host", &Desktop::host), json::defaulted("former_id", &Desktop::former_id),
           json::required("display_name", &Desktop::display_name), json::required("backend", &Desktop::backend),
           json::required("online", &Desktop::online), json::defaulted("session", &Desktop::session)}};
}

json::Record<HostsAnswer> HostsAnswer::json_record() {
  return {"struct HostsAnswer", {json::required("hosts", &HostsAnswer::hosts)}};
}

json::Record<ConnectAnswer> ConnectAnswer::json_record() {
  return {"struct ConnectAnswer",
          {json::optional("vesk_uri", &ConnectAnswer::vesk_uri), json::optional("dcv_uri", &ConnectAnswer::dcv_uri)}};
}

json::Record<KeptBytes> KeptBytes::json_record() {
  return {"struct KeptBytes",
          {json::required("v", &KeptBytes::v), json::required("portal", &KeptBytes::portal),
           json::required("tenant", &KeptBytes::tenant), json::required("subject", &KeptBytes::subject),
           json::optional("sign_in_ends_at_unix_ms", &KeptBytes::sign_in_ends_at_unix_ms),
           json::required("refresh_token", &KeptBytes::refresh_token),
           json::required("device_key", &KeptBytes::device_key)}};
}

}  // namespace tavrel::portal
