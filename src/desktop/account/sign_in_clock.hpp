#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>

#include "common/base/ms_stamp.hpp"
#include "common/base/time.hpp"

// The wall clock that sign-in times are read against, and the keeper's pause. Tests move their own by hand. Any
// thread.
namespace tavrel::account {

class SignInClock {
 public:
  virtual ~SignInClock() = default;
  // 0 for a clock set before 1970.
  virtual UnixMs unix_ms() const = 0;
  // Returns after `span`, or at once when a stop is asked: true then.
  virtual bool pause(std::stop_token stop, Duration span) const = 0;
};

std::shared_ptr<const SignInClock> system_sign_in_clock();

}  // namespace tavrel::account
