#include "desktop/portal/device_key.hpp"

#include <array>
#include <format>

#include "common/base/encoding.hpp"
#include "common/base/log.hpp"
#include "common/base/process.hpp"

namespace tavrel::portal::device_key {
namespace {

constexpr log::Target kLog{"tavrel::device_key::imp"};

std::string fresh_key_name() {
  std::array<uint8_t, 12> bytes{};
  fill_random(bytes);
  return "Tavrel-sign-in-" + to_hex(bytes);
}

}  // namespace

bool is_memory_reference(std::string_view reference) { return reference.size() >= 4 && reference.starts_with("mem:"); }

Result<NewKey> create() {
  const std::string name = fresh_key_name();
  auto in_tpm = create_in(true, name);
  if (in_tpm) {
    kLog.info("sign-in: the device key is in this computer's TPM");
    return in_tpm;
  }
  auto in_software = create_in(false, name);
  if (in_software) {
    const std::string tpm = in_tpm.error().chain();
    kLog.info("sign-in: no TPM key could be made; the device key is in Windows' software key store", {{"tpm", tpm}});
    return in_software;
  }
  return fail("no device key could be made: in the TPM ({}), nor in Windows' key store ({})", in_tpm.error().chain(),
              in_software.error().chain());
}

Result<NewKey> MemoryKeys::create() {
  auto key = crypto::P256Key::generate();
  if (!key) return fail("making an in-memory device key failed");
  const std::string reference = std::format("mem:{}", ++counter_);
  NewKey made{reference, to_base64url(key->public_point())};
  keys_.lock()->emplace(reference, *std::move(key));
  return made;
}

Result<std::string> MemoryKeys::sign(std::string_view reference, ByteView message) const {
  auto keys = keys_.lock();
  const auto found = keys->find(reference);
  if (found == keys->end()) return fail("the in-memory device key is gone");
  auto signature = found->second.sign(message);
  if (!signature) return fail("the in-memory device key would not sign");
  return to_base64url(*signature);
}

void MemoryKeys::remove(std::string_view reference) {
  auto keys = keys_.lock();
  if (const auto found = keys->find(reference); found != keys->end()) keys->erase(found);
}

Result<std::string> sign_with(const MemoryKeys& memory, std::string_view reference, ByteView message) {
  return is_memory_reference(reference) ? memory.sign(reference, message) : sign(reference, message);
}

void discard(MemoryKeys& memory, std::string_view reference) {
  is_memory_reference(reference) ? memory.remove(reference) : delete_persisted(reference);
}

}  // namespace tavrel::portal::device_key
