// This build has no key storage provider, as on a computer whose CNG offers no ECDSA keys: every persisted key
// fails to be made or opened, and the sign-in falls back to keys in memory.
#include "common/base/text.hpp"
#include "desktop/portal/device_key.hpp"

namespace tavrel::portal::device_key {

Result<NewKey> create_in(bool tpm, std::string_view) {
  return fail("{} key storage provider is not there", tpm ? "the TPM's" : "the software");
}

Result<std::string> sign(std::string_view reference, ByteView) {
  std::string_view name = reference;
  if (reference.size() <= 3 || (!strip_prefix(name, "tpm:") && !strip_prefix(name, "soft:"))) {
    return fail("not a device key's handle");
  }
  return fail("the device key could not be opened: no key storage provider is there");
}

void delete_persisted(std::string_view) {}

}  // namespace tavrel::portal::device_key
