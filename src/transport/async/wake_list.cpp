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
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>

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
// completion is called from the runtime's own turn (a closure, the timer) or from a HeldWakes as it ends, never from
// inside the wake, whose caller may be in the middle of something.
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
      if (!armed_ || *deadline < *armed_) arm(slot->executor, *deadline);
    }
  }

  // A wake on the owner's thread: resumed from the next closure of this runtime's turn, which one closure does for
  // every wait woken before it runs, or as the HeldWakes on this thread ends.
  void woken(const std::shared_ptr<Park::Slot>& slot, uint64_t number) {
    const std::scoped_lock lock(mutex_);
    ready_.push_back({slot, number});
    if (held_here == this || std::exchange(resume_posted_, true)) return;
    asio::post(slot->executor, [this] {
      {
        const std::scoped_lock lock(mutex_);
        resume_posted_ = false;
      }
      resume_ready();
    });
  }

  // Resumes the waits woken so far; those that they wake in turn wait for the runtime's next turn, behind whatever
  // queued there meanwhile.
  void resume_ready() {
    std::vector<Ready> ready;
    {
      const std::scoped_lock lock(mutex_);
      ready.swap(ready_);
    }
    for (const auto& [slot, number] : ready) resume(slot.get(), number);
    settle_timer();
  }

  // A wake from another thread has reached the owner's: resumed here, as this is the runtime's own turn.
  void resume_one(Park::Slot* slot, uint64_t number) {
    resume(slot, number);
    settle_timer();
  }

  void shutdown() override {
    std::unordered_map<Park::Slot*, Wait> waits;
    std::optional<asio::steady_timer> timer;
    {
      const std::scoped_lock lock(mutex_);
      waits.swap(waits_);
      deadlines_.clear();
      ready_.clear();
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

  // Takes the wait out and calls its completion, outside the lock, unless it has already ended; the runtime's work
  // that it held goes once the completion has run, as a completed operation's does. Any number resumes whatever
  // wait the slot has.
  void resume(Park::Slot* slot, std::optional<uint64_t> number = std::nullopt) {
    Resume resume;
    Executor work;
    {
      const std::scoped_lock lock(mutex_);
      const auto found = waits_.find(slot);
      if (found == waits_.end() || (number && found->second.number != *number)) return;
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
      std::move(resume)(asio::error_code(asio::error::operation_aborted));
      settle_timer();
    });
  }

  // Under the lock. The timer is set again only for a deadline earlier than its own: one that it passes before a
  // later deadline comes round finds nothing due and is set for the next.
  void arm(const Executor& executor, Instant deadline) {
    if (!timer_) timer_.emplace(executor);
    armed_ = deadline;
    timer_->expires_at(deadline);
    timer_->async_wait([this, round = ++round_](const std::error_code& error) {
      if (!error) on_timer(round);
    });
  }

  void on_timer(uint64_t round) {
    std::vector<std::shared_ptr<Park::Slot>> due;
    {
      const std::scoped_lock lock(mutex_);
      if (round != round_) return;
      armed_.reset();
      const Instant now = Clock::now();
      for (auto at = deadlines_.begin(); at != deadlines_.end() && at->first <= now; ++at) {
        due.push_back(waits_.at(at->second).slot);
      }
    }
    for (const auto& slot : due) resume(slot.get());
    settle_timer();
  }

  // Once the waits that a turn resumed have parked again: the timer set for the earliest deadline left, and for none
  // when none is left, so that a runtime with nothing more to do ends.
  void settle_timer() {
    const std::scoped_lock lock(mutex_);
    if (deadlines_.empty()) {
      if (armed_) {
        armed_.reset();
        ++round_;
        timer_->cancel();
      }
      return;
    }
    const auto& [earliest, slot] = *deadlines_.begin();
    if (!armed_) arm(slot->executor, earliest);
  }

  std::mutex mutex_;
  std::unordered_map<Park::Slot*, Wait> waits_;
  std::multimap<Instant, Park::Slot*> deadlines_;
  std::vector<Ready> ready_;  // woken on the owner's thread, to be resumed
  bool resume_posted_ = false;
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
  held_here = held_;
}

HeldWakes::~HeldWakes() {
  if (held_ == nullptr) return;
  held_here = nullptr;
  held_->resume_ready();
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
