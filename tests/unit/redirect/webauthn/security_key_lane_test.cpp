#include <asio/this_coro.hpp>

#include <optional>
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

class SecurityKeyLaneOverQuic : public quic::Loopback {
 protected:
  ~SecurityKeyLaneOverQuic() override { authenticator_->let_go = true; }  // the worker ends once its call is answered

  // Serves the lane to a desktop whose side holds a few dozen answers unread (the viewer's side takes every call
  // sent), sends it `calls` request frames, one each `pace` when given, and waits until the viewer's refusals have
  // stood still for half a second: how many it refused.
  size_t refused_for_a_desktop_that_reads_nothing(uint32_t calls, Bytes (*frame)(uint32_t),
                                                  std::optional<Duration> pace = std::nullopt) {
    auto [viewer, desktop] = connect_to_narrow_server(4'096);
    return run([&]() -> Task<size_t> {
      auto serving = [](quic::Connection connection, std::shared_ptr<PlatformAuthenticator> held) -> Task<void> {
        std::ignore = co_await serve(std::move(connection), std::move(held), std::make_shared<InFront>());
      };
      SideTask lane(co_await asio::this_coro::executor, serving(viewer, authenticator_));
      auto stream = co_await desktop.accept_bi();
      EXPECT_TRUE(stream);
      uint8_t tag = 0;
      EXPECT_TRUE(co_await stream->recv.read_exact({&tag, 1}));
      for (uint32_t id = 1; id <= calls; ++id) {
        EXPECT_TRUE(co_await quic::send_frame(stream->send, frame(id)));
        if (pace) co_await sleep_for(*pace);
      }
      const auto count = [&] {
        return log_.count("webauthn: refused a call from the desktop") +
               log_.count("webauthn: refused a call: the desktop sent more at once");
      };
      size_t refused = 0;
      for (auto still_since = Clock::now(); Clock::now() - still_since < std::chrono::milliseconds(500);) {
        co_await sleep_for(std::chrono::milliseconds(20));
        if (count() != refused) {
          refused = count();
          still_since = Clock::now();
        }
      }
      lane.stop();
      co_return refused;
    }());
  }

  const test::CapturedLog log_;
  std::shared_ptr<HeldAuthenticator> authenticator_ = std::make_shared<HeldAuthenticator>();
};

// One call runs and four wait; every further one is refused, and the refusals wait for the lane.
TEST_F(SecurityKeyLaneOverQuic, ADesktopThatSendsCallsAndNeverReadsTheRefusalsIsReadNoFurther) {
  constexpr uint32_t kCalls = 2'000;
  const size_t refused = refused_for_a_desktop_that_reads_nothing(kCalls, sign_in);
  EXPECT_EQ(authenticator_->calls.load(), 1);
  EXPECT_GT(refused, 0u);
  EXPECT_LT(refused, kCalls / 2) << "the viewer went on reading calls for a desktop that takes no answer";
}

// A call that no browser would make is refused at once by the worker, without the queue: a desktop that sends such
// calls no faster than the worker refuses them, so that the queue never fills, and reads nothing is read no
// further all the same, once the worker's answers wait for the lane.
TEST_F(SecurityKeyLaneOverQuic, ADesktopThatSendsRefusedCallsAndNeverReadsTheAnswersIsReadNoFurther) {
  constexpr uint32_t kCalls = 500;
  const size_t refused = refused_for_a_desktop_that_reads_nothing(kCalls, not_json, std::chrono::milliseconds(1));
  EXPECT_EQ(authenticator_->calls.load(), 0);
  EXPECT_GT(refused, 0u);
  EXPECT_LT(refused, kCalls / 2) << "the viewer went on reading calls for a desktop that takes no answer";
}

}  // namespace
}  // namespace tavrel::webauthn
