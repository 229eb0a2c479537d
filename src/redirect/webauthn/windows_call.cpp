#include "redirect/webauthn/windows_call.hpp"

#include <exception>
#include <format>
#include <future>
#include <thread>

namespace tavrel::webauthn {

std::optional<OptionVersions> option_versions(uint32_t api_version) {
  struct Row {
    uint32_t api;
    OptionVersions versions;
  };
  constexpr Row kRows[] = {{3, {4, 5}}, {4, {5, 6}}, {5, {5, 6}}, {6, {6, 6}}, {7, {7, 7}}, {8, {8, 8}}, {9, {9, 9}}};
  if (api_version < 3) return std::nullopt;
  for (const Row& row : kRows) {
    if (row.api == api_version) return row.versions;
  }
  return kRows[std::size(kRows) - 1].versions;
}

DomError too_old(uint32_t api_version) {
  return {"NotSupportedError", std::format("this version of Windows (WebAuthn API {}) is too old", api_version)};
}

TransportCode transport_code(uint32_t bits) {
  constexpr std::pair<uint32_t, TransportCode> kBits[] = {{0x10, 3}, {0x20, 4}, {0x2, 1}, {0x4, 2}};
  for (const auto& [bit, code] : kBits) {
    if (bits & bit) return code;
  }
  return 0;
}

std::string dom_error_name(std::string_view windows_name) {
  for (std::string_view kept : {"AbortError", "SecurityError", "InvalidStateError", "NotSupportedError"}) {
    if (windows_name == kept) return std::string(kept);
  }
  return "NotAllowedError";
}

DomError refusal_from_hresult(int32_t hresult, std::string_view windows_name) {
  return {dom_error_name(windows_name),
          std::format("Windows refused the call ({}, 0x{:08x})", windows_name, static_cast<uint32_t>(hresult))};
}

Checked<std::string> run_cancellable(const std::function<Checked<std::string>()>& call,
                                     const std::function<bool()>& cancelled, const std::function<void()>& cancel) {
  std::packaged_task<Checked<std::string>()> task(call);
  auto result = task.get_future();
  std::jthread thread(std::move(task));  // a thread that cannot start throws: a broken invariant here
  bool cancel_sent = false;
  while (result.wait_for(std::chrono::milliseconds::zero()) != std::future_status::ready) {
    if (!cancel_sent && cancelled()) {
      if (cancel) cancel();
      cancel_sent = true;
    }
    result.wait_for(kCancelPoll);
  }
  thread.join();
  try {
    return result.get();
  } catch (...) {
    return std::unexpected(not_allowed("the Windows WebAuthn call failed"));
  }
}

}  // namespace tavrel::webauthn
