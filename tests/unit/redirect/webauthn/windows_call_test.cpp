#include <gmock/gmock.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "redirect/webauthn/windows_call.hpp"

namespace tavrel::webauthn {
namespace {

TEST(WindowsCall, ChoosesTheStructuresTheApiTakes) {
  const std::pair<uint32_t, std::optional<std::pair<uint32_t, uint32_t>>> cases[] = {
      {2, std::nullopt}, {3, {{4, 5}}}, {4, {{5, 6}}}, {5, {{5, 6}}}, {6, {{6, 6}}},
      {7, {{7, 7}}},     {8, {{8, 8}}}, {9, {{9, 9}}}, {12, {{9, 9}}}};
  for (const auto& [api, expected] : cases) {
    const auto versions = option_versions(api);
    EXPECT_EQ(versions ? std::optional(std::pair{versions->make_credential, versions->get_assertion}) : std::nullopt,
              expected)
        << api;
  }
  EXPECT_EQ(too_old(2), (DomError{"NotSupportedError", "this version of Windows (WebAuthn API 2) is too old"}));
}

TEST(WindowsCall, ReadsTransportsAndFailures) {
  const std::pair<uint32_t, TransportCode> transports[] = {{0x1, 0}, {0, 0}, {0x11, 3}, {0x21, 4}, {0x6, 1}, {0x4, 2}};
  for (const auto& [bits, code] : transports) EXPECT_EQ(transport_code(bits), code) << bits;

  EXPECT_EQ(refusal_from_hresult(static_cast<int32_t>(0x800704C7), "AbortError"),
            (DomError{"AbortError", "Windows refused the call (AbortError, 0x800704c7)"}));
  EXPECT_EQ(refusal_from_hresult(static_cast<int32_t>(0x80090027), "UnknownError"),
            (DomError{"NotAllowedError", "Windows refused the call (UnknownError, 0x80090027)"}));
  EXPECT_EQ(refusal_from_hresult(1, ""), (DomError{"NotAllowedError", "Windows refused the call (, 0x00000001)"}));
}

TEST(WindowsCall, CancelsOnceAndStillReturnsTheResult) {
  std::atomic<int> cancels = 0;
  const auto result = run_cancellable(
      [&]() -> Checked<std::string> {
        while (cancels == 0) std::this_thread::yield();
        return "done";
      },
      [&] { return true; }, [&] { ++cancels; });
  EXPECT_EQ(result, "done");
  EXPECT_EQ(cancels, 1);

  // Without a cancellation id nothing is sent, and the call runs to its end.
  int checks = 0;
  const auto uncancellable = run_cancellable(
      [&]() -> Checked<std::string> {
        std::this_thread::sleep_for(kCancelPoll * 3);
        return "finished";
      },
      [&] { return ++checks > 0; }, nullptr);
  EXPECT_EQ(uncancellable, "finished");
  EXPECT_EQ(checks, 1);
}

TEST(WindowsCall, AFailedCallThreadIsARefusal) {
  const auto result = run_cancellable([]() -> Checked<std::string> { throw std::runtime_error("broken"); },
                                      [] { return false; }, nullptr);
  EXPECT_EQ(result.error(), not_allowed("the Windows WebAuthn call failed"));
}

}  // namespace
}  // namespace tavrel::webauthn
