#include "transport/async/wake_list.hpp"

#include <asio/any_completion_handler.hpp>
#include <asio/as_tuple.hpp>
#include <asio/associated_cancellation_slot.hpp>
#include <asio/async_result.hpp>
#include <asio/execution_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <map>
#include <span>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "common/base/thread_owner.hpp"

// MinGW's GCC 14 at -O2 pairs Asio's coroutine-frame allocation, which falls back to the global operator new, with
// the frame's own operator delete, and calls it a mismatch; the two match by Asio's design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel {

class ParkedWaits;

// What a waker and the waiting owner share, under the mutex. While a wait lasts, its completion is held by its
// runtime's ParkedWaits, never here: a slot may outlive its runtime, and the runtime's end lets go of every wait.
struct Park::Slot {
  explicit Slot(Executor executor) : executor(std::move(executor)) {}

  const Executor executor;
  std::mutex mutex;
  bool woken = false;             // a wake that no wait has taken yet
  ParkedWaits* parked = nullptr;  // the runtime's, while a wait there lasts
  uint64_t wait_number = 0;       // of the wait that `parked` holds, so that a wake of one never resumes the next
  bool resume_sent = false;       // a wake has sent that wait on its way to be resumed
  bool end_posted = false;        // a closure from another thread's wake is on its way to the owner
  std::thread::id owner;
};

namespace {

using Resume = asio::any_completion_handler<void(std::error_code)>;

// The wait's way out of every path: the next wait finds the slot free, and a later wake touches nothing.
struct Leaving {
  explicit Leaving(Park::Slot& waiting) : slot(waiting) {}
  Leaving(const Leaving&) = delete;
  Leaving& operator=(const Leaving&) = delete;
  ~Leaving() {
    const std::scoped_lock lock(slot.mutex);
    slot.parked = nullptr;
  }
  Park::Slot& slot;
};

thread_local ParkedWaits* held_here = nullptr;  // whose wakes a HeldWakes on this thread holds

}  // namespace

// The parked waits of one runtime, their completions, and the one timer that their deadlines share. A wait's
// completion is called from the runtime's own turn, a closure or the timer, never from inside the wake, whose caller
// may be in the middle of something; and it comes at the place in the runtime's queue where the wake put it, as any
// operation's completion does, so that work queued on the runtime keeps its order. Only a HeldWakes moves a wake:
// those on its thread join one closure, posted as it ends.
//
// It serves a runtime run by one thread, and checks that: the owner's wakes, the one closure for a batch and the
// one timer all take that thread's order for the runtime's, which a runtime with workers would silently break.
class ParkedWaits final : public asio::execution_context::service {
 public:
  static asio::execution_context::id id;

  explicit ParkedWaits(asio::execution_context& context) : service(context) {}

  static ParkedWaits& of(const Executor& executor) {
    return asio::use_service<ParkedWaits>(asio::query(executor, asio::execution::context));
  }

  template <class Token>
  auto wait(const std::shared_ptr<Park::Slot>& slot, std::optional<Instant> deadline, Token&& token) {
    return asio::async_initiate<Token, void(std::error_code)>(
        [this, &slot, deadline](auto resume) { begin(slot, deadline, Resume(std::move(resume))); }, token);
  }

  // A wait begins, unless a wake came first, which the caller hears of at once, from the runtime's queue.
  void begin(const std::shared_ptr<Park::Slot>& slot, std::optional<Instant> deadline, Resume resume) {
    thread_.check();
    uint64_t number = 0;
    {
      const std::scoped_lock lock(slot->mutex);
      if (!slot->woken) {
        slot->parked = this;
        number = ++slot->wait_number;
        slot->resume_sent = false;
        slot->owner = std::this_thread::get_id();
      }
    }
    if (number == 0) {
      asio::post(slot->executor, [resume = std::move(resume)]() mutable { std::move(resume)(std::error_code()); });
      return;
    }
    if (auto cancelled = asio::get_associated_cancellation_slot(resume); cancelled.is_connected()) {
      cancelled.assign([this, slot](asio::cancellation_type) { cancel(slot.get()); });
    }
    const std::scoped_lock lock(mutex_);
    Wait& wait = waits_[slot.get()];
    wait.slot = slot;
    wait.number = number;
    wait.resume = std::move(resume);
    wait.work = asio::prefer(slot->executor, asio::execution::outstanding_work.tracked);
    if (deadline) {
      wait.deadline = deadlines_.emplace(*deadline, slot.get());
      set_timer();
    }
  }

  // A wake on the owner's thread: its wait resumes from a closure of its own, posted now, or, inside a HeldWakes on
  // this thread, from the one closure that the HeldWakes posts as it ends.
  void woken(const std::shared_ptr<Park::Slot>& slot, uint64_t number) {
    if (held_here == this) {
      const std::scoped_lock lock(mutex_);
      held_.push_back({slot, number});
      return;
    }
    asio::post(slot->executor, [this, ready = Ready{slot, number}] { resume_in_turn(std::span(&ready, 1)); });
  }

  // The start of a HeldWakes: the wakes on this thread of waits on this runtime are kept until it ends.
  void hold() {
    thread_.check();
    held_here = this;
  }

  // The end of a HeldWakes: the waits it held resume, in the order of their wakes, behind whatever queued on the
  // runtime meanwhile, the work of other threads included.
  void release() {
    held_here = nullptr;
    std::vector<Ready> held;
    {
      const std::scoped_lock lock(mutex_);
      held.swap(held_);
    }
    if (held.empty()) return;
    const Executor executor = held.front().slot->executor;
    asio::post(executor, [this, held = std::move(held)] { resume_in_turn(held); });
  }

  // A wake from another thread has reached the owner's: resumed here, as this is the runtime's own turn.
  void resume_one(Park::Slot* slot, uint64_t number) {
    thread_.check();
    const Settling settling(*this);
    resume(slot, number);
  }

  void shutdown() override {
    std::unordered_map<Park::Slot*, Wait> waits;
    std::optional<asio::steady_timer> timer;
    {
      const std::scoped_lock lock(mutex_);
      waits.swap(waits_);
      deadlines_.clear();
      held_.clear();
      timer.swap(timer_);
      armed_.reset();
    }
    for (auto& [slot, wait] : waits) {
      asio::get_associated_cancellation_slot(wait.resume).clear();
      const std::scoped_lock lock(slot->mutex);
      slot->parked = nullptr;
    }
    // The waits' frames go now, while the runtime can still take what their ends post to it.
  }

 private:
  struct Wait {
    std::shared_ptr<Park::Slot> slot;
    uint64_t number = 0;
    Resume resume;
    std::optional<std::multimap<Instant, Park::Slot*>::iterator> deadline;
    asio::any_io_executor work;  // the wait is work of the runtime, as a pending timer was
  };

  struct Ready {
    std::shared_ptr<Park::Slot> slot;
    uint64_t number;
  };

  // Once a turn's waits have resumed and parked again, however it ends: the timer set for the earliest deadline
  // left, and for none when none is left, so that a runtime with nothing more to do ends.
  struct Settling {
    explicit Settling(ParkedWaits& waits) : parked(waits) {}
    Settling(const Settling&) = delete;
    Settling& operator=(const Settling&) = delete;
    ~Settling() {
      const std::scoped_lock lock(parked.mutex_);
      parked.settle_timer();
    }
    ParkedWaits& parked;
  };

  // Resumes the waits in their order, on the runtime's turn. An error from one reaches the runtime's caller, as it
  // would from a completion of its own; the waits after it resume at the runtime's next turn, so none is lost.
  void resume_in_turn(std::span<const Ready> ready) {
    thread_.check();
    const Settling settling(*this);
    for (size_t at = 0; at < ready.size(); ++at) {
      try {
        resume(ready[at].slot.get(), ready[at].number);
      } catch (...) {
        if (at + 1 < ready.size()) {
          std::vector<Ready> rest(ready.begin() + static_cast<ptrdiff_t>(at) + 1, ready.end());
          const Executor executor = rest.front().slot->executor;
          asio::post(executor, [this, rest = std::move(rest)] { resume_in_turn(rest); });
        }
        throw;
      }
    }
  }

  // Takes the wait out and calls its completion, outside the lock, unless it has already ended or the slot now
  // holds a later wait; the runtime's work that it held goes once the completion has run, as a completed
  // operation's does.
  void resume(Park::Slot* slot, uint64_t number) {
    Resume resume;
    Executor work;
    {
      const std::scoped_lock lock(mutex_);
      const auto found = waits_.find(slot);
      if (found == waits_.end() || found->second.number != number) return;
      if (found->second.deadline) deadlines_.erase(*found->second.deadline);
      resume = std::move(found->second.resume);
      work = std::move(found->second.work);
      waits_.erase(found);
    }
    asio::get_associated_cancellation_slot(resume).clear();
    std::move(resume)(std::error_code());
  }

  // Cancelled from outside: the wait ends with asio's operation_aborted, from the runtime's queue, as a cancelled
  // timer's would.
  void cancel(Park::Slot* slot) {
    Resume resume;
    Executor work;
    {
      const std::scoped_lock lock(mutex_);
      const auto found = waits_.find(slot);
      if (found == waits_.end()) return;
      if (found->second.deadline) deadlines_.erase(*found->second.deadline);
      resume = std::move(found->second.resume);
      work = std::move(found->second.work);
      waits_.erase(found);
    }
    asio::get_associated_cancellation_slot(resume).clear();
    const Executor executor = work;
    asio::post(executor, [this, resume = std::move(resume), work = std::move(work)]() mutable {
      const Settling settling(*this);
      std::move(resume)(asio::error_code(asio::error::operation_aborted));
    });
  }

  // Under the lock: the timer is set no later than the earliest deadline. One set earlier, for a wait that a wake
  // has since ended, finds nothing due when it passes and is set for the next; so a wake costs no cancel.
  void set_timer() {
    if (deadlines_.empty()) return;
    const auto& [earliest, slot] = *deadlines_.begin();
    if (armed_ && *armed_ <= earliest) return;
    if (!timer_) timer_.emplace(slot->executor);
    armed_ = earliest;
    timer_->expires_at(earliest);
    timer_->async_wait([this, round = ++round_](const std::error_code& error) {
      if (!error) on_timer(round);
    });
  }

  // Under the lock: the timer is set for the earliest deadline, and for none when none is left.
  void settle_timer() {
    if (!deadlines_.empty()) {
      set_timer();
    } else if (armed_) {
      armed_.reset();
      ++round_;
      timer_->cancel();
    }
  }

  void on_timer(uint64_t round) {
    thread_.check();
    std::vector<Ready> due;
    {
      const std::scoped_lock lock(mutex_);
      if (round != round_) return;
      armed_.reset();
      const Instant now = Clock::now();
      for (auto at = deadlines_.begin(); at != deadlines_.end() && at->first <= now; ++at) {
        const Wait& wait = waits_.at(at->second);
        due.push_back({wait.slot, wait.number});
      }
    }
    resume_in_turn(due);
  }

  ThreadOwner thread_{"ParkedWaits"};
  std::mutex mutex_;  // a wake from another thread and a cancel may come from elsewhere
  std::unordered_map<Park::Slot*, Wait> waits_;
  std::multimap<Instant, Park::Slot*> deadlines_;
  std::vector<Ready> held_;  // woken on the owner's thread inside a HeldWakes, to be resumed as it ends
  std::optional<asio::steady_timer> timer_;
  std::optional<Instant> armed_;  // what the timer is set for
  uint64_t round_ = 0;            // of the timer's setting; an older one's end is ignored
};

asio::execution_context::id ParkedWaits::id;

Park::Park(Executor executor) : slot_(std::make_shared<Slot>(std::move(executor))) {}
Park::~Park() = default;

void Park::wake() {
  ParkedWaits* parked = nullptr;
  uint64_t number = 0;
  {
    const std::scoped_lock lock(slot_->mutex);
    slot_->woken = true;
    if (slot_->parked == nullptr || slot_->resume_sent) return;
    if (slot_->owner == std::this_thread::get_id()) {
      slot_->resume_sent = true;
      parked = slot_->parked;
      number = slot_->wait_number;
    } else {
      // One closure serves every wake that comes before it runs; it finds the wake still untaken, or finds no wait.
      if (std::exchange(slot_->end_posted, true)) return;
      asio::post(slot_->executor, [slot = slot_] {
        ParkedWaits* owner = nullptr;
        uint64_t waiting = 0;
        {
          const std::scoped_lock lock(slot->mutex);
          slot->end_posted = false;
          if (!slot->woken || slot->parked == nullptr || slot->resume_sent) return;
          slot->resume_sent = true;
          owner = slot->parked;
          waiting = slot->wait_number;
        }
        owner->resume_one(slot.get(), waiting);
      });
      return;
    }
  }
  parked->woken(slot_, number);
}

Task<void> Park::wait() { co_await wait_until(std::nullopt); }

Task<bool> Park::wait_until(std::optional<Instant> deadline) {
  const std::shared_ptr<Slot> slot = slot_;
  {
    const std::scoped_lock lock(slot->mutex);
    if (std::exchange(slot->woken, false)) co_return true;
  }
  if (deadline && Clock::now() >= *deadline) co_return false;
  ParkedWaits& parked = ParkedWaits::of(slot->executor);
  std::error_code ended;
  {
    const Leaving leaving(*slot);
    std::tie(ended) = co_await parked.wait(slot, deadline, asio::as_tuple(asio::use_awaitable));
  }
  if (ended) throw std::system_error(ended);  // cancelled from outside
  const std::scoped_lock lock(slot->mutex);
  co_return std::exchange(slot->woken, false);
}

HeldWakes::HeldWakes(const Executor& executor) {
  if (held_here != nullptr) return;
  held_ = &ParkedWaits::of(executor);
  held_->hold();
}

HeldWakes::~HeldWakes() {
  if (held_ != nullptr) held_->release();
}

void WakeList::add(std::shared_ptr<Park> park) {
  const std::scoped_lock lock(mutex_);
  parks_.push_back(std::move(park));
}

void WakeList::remove(const Park* park) {
  const std::scoped_lock lock(mutex_);
  std::erase_if(parks_, [park](const auto& held) { return held.get() == park; });
}

void WakeList::wake_all() {
  std::vector<std::shared_ptr<Park>> parks;
  {
    const std::scoped_lock lock(mutex_);
    parks = parks_;
  }
  for (const auto& park : parks) park->wake();
}

}  // namespace tavrel
