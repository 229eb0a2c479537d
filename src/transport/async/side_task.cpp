#include "transport/async/side_task.hpp"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/dispatch.hpp>
#include <asio/this_coro.hpp>

#include <atomic>

namespace tavrel {

struct SideTask::State {
  explicit State(Executor executor) : executor(std::move(executor)) {}

  Executor executor;
  asio::cancellation_signal signal;  // touched on the executor only
  std::atomic<bool> done = false;
  WakeList done_wakes;
};

namespace {

Task<void> run_side_task(std::shared_ptr<SideTask::State> state, Task<void> body) {
  try {
    co_await std::move(body);
  } catch (const std::system_error&) {  // NOLINT(bugprone-empty-catch): cancelled where it waited, by its owner
  }
  state->done = true;
  state->done_wakes.wake_all();
}

}  // namespace

SideTask::SideTask(Executor executor, Task<void> body) : state_(std::make_shared<State>(executor)) {
  // The completion handler holds the state too: the signal must outlive every use of its slot, and the coroutine's
  // frame still clears the slot after the body has returned.
  asio::co_spawn(executor, run_side_task(state_, std::move(body)),
                 asio::bind_cancellation_slot(state_->signal.slot(), [state = state_](const std::exception_ptr&) {}));
}

SideTask& SideTask::operator=(SideTask&& other) noexcept {
  if (this != &other) {
    stop();
    state_ = std::move(other.state_);
  }
  return *this;
}

SideTask::~SideTask() { stop(); }

void SideTask::stop() {
  if (!state_ || state_->done) return;
  asio::dispatch(state_->executor, [state = state_] {
    if (!state->done) state->signal.emit(asio::cancellation_type::terminal);
  });
}

Task<void> SideTask::ended() const {
  auto park = Park::create(co_await asio::this_coro::executor);
  const ParkedOn parked(state_->done_wakes, park);
  while (!state_->done) co_await park->wait();
}

bool SideTask::ready() const { return state_->done; }
WakeList& SideTask::wakes() const { return state_->done_wakes; }

}  // namespace tavrel
