#include <asio/this_coro.hpp>

#include <thread>

#include "common/base/bytes.hpp"
#include "common/base/text.hpp"
#include "redirect/webauthn/security_key_lane.hpp"
#include "transport/async/side_task.hpp"
#include "transport/quic/framing.hpp"
#include "unit/support/surroundings.hpp"
#include "unit/transport/quic/loopback.hpp"

// MinGW's GCC 14 pairs Asio's coroutine-frame allocation, which falls back to the global operator new, with the
// frame's own operator delete, and calls it a mismatch; the two match by Asio's design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::webauthn {
namespace {

constexpr std::string_view kSignIn =
    R"({"challenge":"AAAAAAAAAAAAAAAAAAAAAA","extensions":{"remoteDesktopClientOverride":{"origin":"https://bank.example","sameOriginWithAncestors":false}}})";

// Holds every call until it is let go, as the person who walked away from Windows' prompt does.
class HeldAuthenticator final : public PlatformAuthenticator {
 public:
  Checked<std::string> perform(const ParsedRequest&, const std::function<bool()>& cancelled) override {
    ++calls;
    while (!let_go && !cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::unexpected(DomError{"NotAllowedError", "the person did not answer"});
  }
  std::string hint() const override { return "Look at Windows."; }

  std::atomic<int> calls = 0;
  std::atomic<bool> let_go = false;
};

class InFront final : public PersonPrompt {
 public:
  bool window_in_front() const override { return true; }
  void show(std::string) override {}
  void hold(std::string) override {}
  void let_go() override {}
};

// A Request frame's body: the variant, the call id, the kind and the JSON.
Bytes sign_in(uint32_t id) {
  Bytes body;
  append_le<uint32_t>(body, 0);
  append_le<uint32_t>(body, id);
  append_le<uint32_t>(body, 1);
  append_le<uint64_t>(body, kSignIn.size());
  append(body, bytes_of(kSignIn));
  return body;
}

// A Request frame whose JSON is not JSON, which the worker refuses without asking anyone.
Bytes not_json(uint32_t id) {
  Bytes body;
  append_le<uint32_t>(body, 0);
  append_le<uint32_t>(body, id);
  append_le<uint32_t>(body, 1);
  append_le<uint64_t>(body, 3);
  append(body, bytes_of("{x}"));
  return body;
}

class SecurityKeyLaneOverQuic : public quic::Loopback {};

TEST_F(SecurityKeyLaneOverQuic, ADesktopThatSendsCallsAndNeverReadsTheRefusalsIsReadNoFurther) {
  constexpr uint32_t kCalls = 2'000;
  const test::CapturedLog log;
  // The desktop's side of the lane holds a few dozen refusals unread; the viewer's side takes every call sent.
  auto [viewer, desktop] = connect_to_narrow_server(4'096);
  auto authenticator = std::make_shared<HeldAuthenticator>();
  run([&]() -> Task<int> {
    auto serving = [](quic::Connection connection, std::shared_ptr<PlatformAuthenticator> held) -> Task<void> {
      std::ignore = co_await serve(std::move(connection), std::move(held), std::make_shared<InFront>());
    };
    SideTask lane(co_await asio::this_coro::executor, serving(viewer, authenticator));
    auto stream = co_await desktop.accept_bi();
    EXPECT_TRUE(stream);
    uint8_t tag = 0;
    EXPECT_TRUE(co_await stream->recv.read_exact({&tag, 1}));
    // One call runs and four wait; every further one is refused.
    for (uint32_t id = 1; id <= kCalls; ++id) EXPECT_TRUE(co_await quic::send_frame(stream->send, sign_in(id)));

    size_t refused = 0;
    const auto count = [&] { return log.count("webauthn: refused a call: the desktop sent more at once"); };
    for (auto still_since = Clock::now(); Clock::now() - still_since < std::chrono::milliseconds(500);) {
      co_await sleep_for(std::chrono::milliseconds(20));
      if (count() != refused) {
        refused = count();
        still_since = Clock::now();
      }
    }
    EXPECT_EQ(authenticator->calls.load(), 1);
    EXPECT_GT(refused, 0u);
    EXPECT_LT(refused, kCalls / 2) << "the viewer went on reading calls for a desktop that takes no answer";
    lane.stop();
    co_return 0;
  }());
  authenticator->let_go = true;  // the worker thread ends once its call is answered
}

// A call that no browser would make is refused at once by the worker, without the queue: a desktop that sends such
// calls no faster than the worker refuses them, so that the queue never fills, and reads nothing is read no
// further all the same, once the worker's answers wait for the lane.
TEST_F(SecurityKeyLaneOverQuic, ADesktopThatSendsRefusedCallsAndNeverReadsTheAnswersIsReadNoFurther) {
  constexpr uint32_t kCalls = 500;
  const test::CapturedLog log;
  auto [viewer, desktop] = connect_to_narrow_server(4'096);
  auto authenticator = std::make_shared<HeldAuthenticator>();
  run([&]() -> Task<int> {
    auto serving = [](quic::Connection connection, std::shared_ptr<PlatformAuthenticator> held) -> Task<void> {
      std::ignore = co_await serve(std::move(connection), std::move(held), std::make_shared<InFront>());
    };
    SideTask lane(co_await asio::this_coro::executor, serving(viewer, authenticator));
    auto stream = co_await desktop.accept_bi();
    EXPECT_TRUE(stream);
    uint8_t tag = 0;
    EXPECT_TRUE(co_await stream->recv.read_exact({&tag, 1}));
    for (uint32_t id = 1; id <= kCalls; ++id) {
      EXPECT_TRUE(co_await quic::send_frame(stream->send, not_json(id)));
      co_await sleep_for(std::chrono::milliseconds(1));
    }

    const auto count = [&] {
      return log.count("webauthn: refused a call from the desktop") +
             log.count("webauthn: refused a call: the desktop sent more at once");
    };
    size_t answered = 0;
    for (auto still_since = Clock::now(); Clock::now() - still_since < std::chrono::milliseconds(500);) {
      co_await sleep_for(std::chrono::milliseconds(20));
      if (count() != answered) {
        answered = count();
        still_since = Clock::now();
      }
    }
    EXPECT_EQ(authenticator->calls.load(), 0);
    EXPECT_GT(answered, 0u);
    EXPECT_LT(answered, kCalls / 2) << "the viewer went on reading calls for a desktop that takes no answer";
    lane.stop();
    co_return 0;
  }());
}

}  // namespace
}  // namespace tavrel::webauthn
