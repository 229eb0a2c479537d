#pragma once

#include "common/base/time.hpp"
#include "transport/async/wake_list.hpp"

// What a loop waits on with `first_ready` besides channels: a source that may be absent, and a steady interval.
namespace tavrel {

// Never ready while absent, so that a source the loop does not have keeps its place in the order.
template <class S>
class Maybe {
 public:
  explicit Maybe(S* source = nullptr) : source_(source) {}

  void arm(S* source) { source_ = source; }
  bool ready() const { return source_ && source_->ready(); }
  WakeList& wakes() const { return source_ ? source_->wakes() : idle_; }

 private:
  S* source_;
  mutable WakeList idle_;
};

// Ticks at its period; ticks missed while the loop was busy come at once, one per pass, until it has caught up.
class Interval {
 public:
  explicit Interval(Duration period) : period_(period) {}

  bool due(Instant now) const { return !next_ || now >= *next_; }
  void take(Instant now) { next_ = next_ ? *next_ + period_ : now + period_; }
  // The next tick comes a whole period from now.
  void restart(Instant now) { next_ = now + period_; }
  Instant next() const { return *next_; }

 private:
  Duration period_;
  std::optional<Instant> next_;
};

}  // namespace tavrel
