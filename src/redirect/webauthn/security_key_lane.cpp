#include "redirect/webauthn/security_key_lane.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <tuple>

#include "common/base/detached_thread.hpp"
#include "common/base/log.hpp"
#include "common/base/process.hpp"
#include "common/base/scope.hpp"
#include "redirect/webauthn/window_prompt.hpp"
#include "stream/lanes/lanes.hpp"
#include "transport/async/channel.hpp"
#include "transport/async/select.hpp"
#include "transport/async/wait_sources.hpp"
#include "transport/quic/framing.hpp"

namespace tavrel::webauthn {
namespace {

constexpr log::Target kLog{"vesk_client::webauthn"};

// Refusals of calls beyond the queue, waiting for the lane. The reader waits for room, so a desktop that sends
// calls and reads no answers is read no further: its calls stay in QUIC's flow control.
constexpr size_t kRefusalsMost = 16;

// The worker's answers that the lane has not yet written. The worker waits while there are kAnswersMost: it refuses
// a call it cannot take at once, so without the wait a desktop that sends calls no browser would and reads nothing
// grows the answers; with it, the worker's queue fills and the reader's refusals hold the desktop back.
class AnswerBacklog {
 public:
  static constexpr size_t kAnswersMost = 16;

  // On the worker's thread: waits until `answers` more fit, unless the lane has ended; false then.
  bool wait_for_room(size_t answers) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return ended_ || waiting_ + answers <= kAnswersMost; });
    return !ended_;
  }
  // On the worker's thread: waits for room for one, and counts it.
  bool take_room() {
    if (!wait_for_room(1)) return false;
    const std::lock_guard lock(mutex_);
    ++waiting_;
    return true;
  }
  void written() {
    const std::lock_guard lock(mutex_);
    if (waiting_ > 0) --waiting_;
    room_.notify_all();
  }
  void end() {
    const std::lock_guard lock(mutex_);
    ended_ = true;
    room_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable room_;
  size_t waiting_ = 0;
  bool ended_ = false;
};

// Ends at the end of the desktop's side, or at the first frame that does not read: silently, as the session goes on.
Task<void> read_calls(quic::RecvStream stream, std::shared_ptr<RequestQueue> queue, std::shared_ptr<CallBook> book,
                      Sender<ToHost> refusals) {
  const OnExit gone([&] { queue->reader_gone(); });
  for (;;) {
    auto frame = co_await quic::read_frame(stream, kLargestLaneFrame);
    if (!frame) co_return;
    quic::CompactReader reader(*frame);
    auto message = ToClient::read(reader);
    if (!message) co_return;
    if (const auto* cancel = std::get_if<CallCancel>(&message->message)) {
      book->cancel(cancel->id);
      continue;
    }
    auto& request = std::get<CallRequest>(message->message);
    const uint32_t id = request.id;
    book->queued(id);
    switch (queue->try_put(std::move(request))) {
      case RequestQueue::Put::Queued:
        break;
      case RequestQueue::Put::Full:
        book->ended(id);
        kLog.warn("webauthn: refused a call: the desktop sent more at once than a browser does",
                  {{"id", id}, {"waiting", RequestQueue::kCapacity}});
        std::ignore = co_await refusals.send(refused(id, "NotAllowedError", "too many calls at once"));
        break;
      case RequestQueue::Put::WorkerGone:
        book->ended(id);
        co_return;
    }
  }
}

// The worker's answers come first: one call runs and a handful wait, and the worker waits for the lane.
Task<void> write_answers(quic::SendStream stream, Receiver<ToHost> answers, Receiver<ToHost> refusals,
                         std::shared_ptr<AnswerBacklog> backlog) {
  const OnExit gone([&] { backlog->end(); });
  Maybe<Receiver<ToHost>> from_worker(&answers), from_reader(&refusals);
  for (;;) {
    co_await first_ready(std::nullopt, from_worker, from_reader);
    auto answer = answers.try_receive();
    const bool the_worker_s = answer.has_value();
    if (!answer) answer = refusals.try_receive();
    if (answer) {
      if (!co_await quic::send_frame(stream, encode(*answer))) co_return;
      if (the_worker_s) backlog->written();
      continue;
    }
    if (answers.is_finished()) from_worker.arm(nullptr);  // one side has closed; the other may still speak
    if (refusals.is_finished()) from_reader.arm(nullptr);
    if (answers.is_finished() && refusals.is_finished()) co_return;
  }
}

Result<> start_worker(std::shared_ptr<RequestQueue> queue, WorkerParts parts) {
  try {
    start_detached([queue = std::move(queue), parts = std::move(parts)] {
      name_this_thread("webauthn-client");
      worker_loop(*queue, parts);
      queue->worker_gone();
    });  // it owns what it uses, and ends once the reader has gone and its call is answered
    return {};
  } catch (const std::system_error& error) {
    return fail("could not start the webauthn thread: {}", error.what());
  }
}

}  // namespace

Task<Result<>> serve(quic::Connection connection, std::shared_ptr<PlatformAuthenticator> authenticator,
                     std::shared_ptr<PersonPrompt> prompt) {
  CO_TRY_ASSIGN(auto lane, co_await lanes::open_lane(connection, lanes::LaneTag::SecurityKeys));
  kLog.info("webauthn: this computer's authenticators answer the desktop's browsers");

  // Held to the backlog's bound by the worker's wait, so the channel itself need not be.
  auto [answers, outgoing] = make_channel<ToHost>(kUnbounded);
  auto [refusals, refusals_out] = make_channel<ToHost>(kRefusalsMost);
  auto book = std::make_shared<CallBook>();
  auto queue = std::make_shared<RequestQueue>();
  auto backlog = std::make_shared<AnswerBacklog>();
  AnswerSink sink = [answers = std::move(answers), backlog](ToHost answer) mutable {
    return backlog->take_room() && answers.try_send(std::move(answer)).has_value();
  };
  AnswerRoom room = [backlog](size_t answers) { return backlog->wait_for_room(answers); };
  CO_TRY(start_worker(queue, {std::move(authenticator), std::move(prompt), book, std::move(sink), std::move(room)}));

  const Executor executor = co_await asio::this_coro::executor;
  SideTask writer(executor, write_answers(std::move(lane.send), std::move(outgoing), std::move(refusals_out), backlog));
  co_await read_calls(std::move(lane.recv), std::move(queue), std::move(book), std::move(refusals));
  co_await writer.ended();
  co_return Result<>{};
}

void SecurityKeyService::start_lane(quic::Connection connection) {
  auto run = [](quic::Connection lane_connection, std::shared_ptr<PlatformAuthenticator> authenticator,
                std::shared_ptr<PersonPrompt> prompt) -> Task<void> {
    auto served = co_await serve(std::move(lane_connection), std::move(authenticator), std::move(prompt));
    if (!served) kLog.warn("webauthn: could not open the lane", {{"error", served.error()}});
  };
  lane_.emplace(executor_, run(std::move(connection), authenticator_, prompt_));
}

std::shared_ptr<lanes::LaneService> security_key_service(Executor executor,
                                                         std::shared_ptr<const lanes::KeyboardFocus> focus,
                                                         std::shared_ptr<PromptSlot> prompts) {
  return std::make_shared<SecurityKeyService>(std::move(executor), this_computers_authenticator(),
                                              std::make_shared<WindowPrompt>(std::move(focus), std::move(prompts)));
}

}  // namespace tavrel::webauthn
