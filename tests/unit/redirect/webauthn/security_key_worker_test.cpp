#include <gmock/gmock.h>

#include <format>
#include <thread>

#include "common/base/overloaded.hpp"
#include "redirect/webauthn/security_key_worker.hpp"
#include "redirect/webauthn/window_prompt.hpp"

namespace tavrel::webauthn {
namespace {

constexpr std::string_view kSignIn =
    R"({"challenge":"AAAAAAAAAAAAAAAAAAAAAA","extensions":{"remoteDesktopClientOverride":{"origin":"https://bank.example","sameOriginWithAncestors":false}}})";

// Answers every call at once, or, while `hold` is set, only once the call is cancelled.
class FakeAuthenticator final : public PlatformAuthenticator {
 public:
  Checked<std::string> perform(const ParsedRequest&, const std::function<bool()>& cancelled) override {
    ++calls;
    while (hold && !cancelled()) std::this_thread::yield();
    if (cancelled()) return std::unexpected(DomError{"AbortError", "cancelled in Windows"});
    return std::string(R"({"id":"x"})");
  }
  std::string hint() const override { return "Look at Windows."; }

  std::atomic<int> calls = 0;
  std::atomic<bool> hold = false;
};

class FakePrompt final : public PersonPrompt {
 public:
  bool window_in_front() const override { return in_front; }
  void show(std::string text) override { shown.push_back(std::move(text)); }
  void hold(std::string text) override {
    shown.push_back(std::move(text));
    held = true;
  }
  void let_go() override { held = false; }

  bool in_front = true;
  std::vector<std::string> shown;
  std::atomic<bool> held = false;
};

struct Worker {
  std::shared_ptr<FakeAuthenticator> authenticator = std::make_shared<FakeAuthenticator>();
  std::shared_ptr<FakePrompt> prompt = std::make_shared<FakePrompt>();
  std::shared_ptr<CallBook> book = std::make_shared<CallBook>();
  std::vector<ToHost> answers;
  WorkerParts parts{authenticator, prompt, book, [this](ToHost answer) {
                      answers.push_back(std::move(answer));
                      return true;
                    }};

  // What went out, one line per answer.
  std::vector<std::string> sent() const {
    std::vector<std::string> lines;
    for (const auto& answer : answers) {
      lines.push_back(
          std::visit(Overloaded{
                         [](const Asking& a) { return std::format("{} asking", a.id); },
                         [](const Credential& c) { return std::format("{} credential", c.id); },
                         [](const Refused& r) { return std::format("{} {}: {}", r.id, r.error.name, r.error.message); },
                     },
                     answer));
    }
    return lines;
  }
};

void put(RequestQueue& queue, CallBook& book, uint32_t id, std::string_view json = kSignIn) {
  book.queued(id);
  ASSERT_EQ(queue.try_put({id, CallKind::Get, std::string(json)}), RequestQueue::Put::Queued);
}

TEST(SecurityKeyWorker, AsksThePersonThenTheAuthenticators) {
  Worker worker;
  RequestQueue queue;
  put(queue, *worker.book, 7);
  queue.reader_gone();
  worker_loop(queue, worker.parts);
  EXPECT_THAT(worker.sent(), testing::ElementsAre("7 asking", "7 credential"));
  EXPECT_THAT(worker.prompt->shown,
              testing::ElementsAre("The remote desktop's browser asks to sign in to https://bank.example (from a frame "
                                   "inside another site) with a security key or passkey. Look at Windows."));
  EXPECT_EQ(worker.book->size(), 0u);
}

TEST(SecurityKeyWorker, RefusedCallsNeverReachTheAuthenticators) {
  Worker worker;
  worker.prompt->in_front = false;
  RequestQueue queue;
  put(queue, *worker.book, 1);
  put(queue, *worker.book, 2, R"({"challenge":"AAAA"})");
  queue.reader_gone();
  worker_loop(queue, worker.parts);
  EXPECT_EQ(worker.authenticator->calls, 0);
  EXPECT_THAT(worker.sent(),
              testing::ElementsAre("1 NotAllowedError: no Tavrel session window was in front",
                                   "2 NotAllowedError: the request names no page (no remoteDesktopClientOverride): "
                                   "not from a forwarding browser"));
  ASSERT_EQ(worker.prompt->shown.size(), 1u);
  EXPECT_THAT(worker.prompt->shown[0], testing::StartsWith("Refused: The remote desktop's browser asks to sign in"));
  EXPECT_THAT(worker.prompt->shown[0], testing::EndsWith(" This window was not in front, so it was not asked."));
}

TEST(SecurityKeyWorker, ACancelReachesOnlyACallThatIsWaitingOrRunning) {
  Worker worker;
  worker.book->cancel(3);  // before the call came: forgotten
  RequestQueue queue;
  put(queue, *worker.book, 3);
  put(queue, *worker.book, 4);
  worker.book->cancel(4);
  queue.reader_gone();
  worker_loop(queue, worker.parts);
  EXPECT_THAT(worker.sent(), testing::ElementsAre("3 asking", "3 credential", "4 AbortError: the call was cancelled"));
  EXPECT_EQ(worker.authenticator->calls, 1);

  worker.book->cancel(4);  // late: the id is free again, and its next call runs
  RequestQueue again;
  put(again, *worker.book, 4);
  again.reader_gone();
  worker.answers.clear();
  worker_loop(again, worker.parts);
  EXPECT_THAT(worker.sent(), testing::ElementsAre("4 asking", "4 credential"));
  EXPECT_EQ(worker.book->size(), 0u);
}

// The notice naming the page stays for the whole call, and only for it.
TEST(SecurityKeyWorker, CancelsTheRunningCallAndHoldsItsNoticeUntilItEnds) {
  Worker worker;
  worker.authenticator->hold = true;
  RequestQueue queue;
  put(queue, *worker.book, 9);
  queue.reader_gone();
  bool held_while_asking = false;
  std::thread cancel([&] {
    while (worker.authenticator->calls == 0) std::this_thread::yield();
    held_while_asking = worker.prompt->held;
    worker.book->cancel(9);
  });
  worker_loop(queue, worker.parts);
  cancel.join();
  EXPECT_THAT(worker.sent(), testing::ElementsAre("9 asking", "9 AbortError: cancelled in Windows"));
  EXPECT_TRUE(held_while_asking);
  EXPECT_FALSE(worker.prompt->held);
}

// The person is told of a call only once the lane has room for both its answers: a lane that waits for a desktop
// that reads nothing holds no notice up, and a lane that has gone asks no one.
TEST(SecurityKeyWorker, TellsThePersonOnlyOnceTheLaneHasRoomForTheCallsAnswers) {
  Worker worker;
  std::vector<std::string> room_asked;
  bool lane_there = true;
  worker.parts.room = [&](size_t answers) {
    room_asked.push_back(std::format("{} with the notice {}", answers, worker.prompt->held ? "up" : "down"));
    return lane_there;
  };
  RequestQueue queue;
  put(queue, *worker.book, 5);
  queue.reader_gone();
  worker_loop(queue, worker.parts);
  EXPECT_THAT(room_asked, testing::ElementsAre("2 with the notice down"));
  EXPECT_THAT(worker.sent(), testing::ElementsAre("5 asking", "5 credential"));

  lane_there = false;
  worker.answers.clear();
  worker.prompt->shown.clear();
  RequestQueue gone;
  put(gone, *worker.book, 6);
  gone.reader_gone();
  worker_loop(gone, worker.parts);
  EXPECT_TRUE(worker.prompt->shown.empty());
  EXPECT_EQ(worker.authenticator->calls, 1);
  EXPECT_THAT(worker.sent(), testing::ElementsAre("6 NotAllowedError: the desktop has gone"));
}

TEST(WindowPrompt, AHeldPromptMarksTheAuthenticatorsAskingUntilItIsLetGo) {
  const auto focus = std::make_shared<lanes::KeyboardFocus>();
  const auto slot = std::make_shared<PromptSlot>();
  WindowPrompt prompt(focus, slot);
  prompt.hold("Sign in to https://bank.example?");
  EXPECT_TRUE(slot->authenticators_asking());
  const auto taken = slot->take();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->text, "Sign in to https://bank.example?");
  EXPECT_TRUE(taken->held);
  EXPECT_FALSE(slot->take());
  EXPECT_TRUE(slot->authenticators_asking()) << "taking the text does not end the call";
  prompt.let_go();
  EXPECT_FALSE(slot->authenticators_asking());
  prompt.show("Refused: not in front.");
  const auto refused = slot->take();
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->held);
  EXPECT_FALSE(slot->authenticators_asking());
}

// The worker's "in front" is the windows' one fact that a viewer window has the keyboard.
TEST(WindowPrompt, IsInFrontOnlyWhileAViewerWindowHasTheKeyboard) {
  const auto focus = std::make_shared<lanes::KeyboardFocus>();
  const WindowPrompt prompt(focus, std::make_shared<PromptSlot>());
  EXPECT_FALSE(prompt.window_in_front()) << "before any window has said";
  focus->set(true, Clock::now());
  EXPECT_TRUE(prompt.window_in_front());
  focus->set(false, Clock::now());
  EXPECT_FALSE(prompt.window_in_front()) << "the clipboard's grace after leaving is not the worker's";
}

TEST(RequestQueue, HoldsFourCalls) {
  RequestQueue queue;
  for (uint32_t id = 0; id < RequestQueue::kCapacity; ++id) EXPECT_EQ(queue.try_put({id}), RequestQueue::Put::Queued);
  EXPECT_EQ(queue.try_put({5}), RequestQueue::Put::Full);
  queue.worker_gone();
  EXPECT_EQ(queue.try_put({6}), RequestQueue::Put::WorkerGone);
}

TEST(SecurityKeySentence, NamesTheAccount) {
  CreateRequest request{.origin = "https://bank.example"};
  EXPECT_EQ(request_sentence(request),
            "The remote desktop's browser asks to register a security key or passkey for https://bank.example, as an "
            "unnamed account.");
  request.user_name = "ana";
  EXPECT_THAT(request_sentence(request), testing::EndsWith(", as ana."));
}

}  // namespace
}  // namespace tavrel::webauthn
